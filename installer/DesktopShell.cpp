/*
 * Opens a program from inside the desktop's Explorer process instead of this one.
 * OpenThroughDesktopShell starts COM, walks from the registered shell windows to the desktop's
 * view and its automation object, and calls ShellExecute on that. Each hop asks the object before
 * it for the next interface, and a failed hop ends the walk with false before anything is opened.
 * Small owner classes give back COM, interfaces and strings on every return path.
 */
#include "DesktopShell.h"

#include <windows.h>
#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <vector>

namespace inst {

namespace {

// One COM interface pointer, released when it goes.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef()
    {
        if (m_p) m_p->Release();
    }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    // Hands out the slot without releasing what it holds, so it is to be filled once, while still
    // null.
    T** out() { return &m_p; }
    void** outVoid() { return reinterpret_cast<void**>(&m_p); }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// COM for this thread, for as long as the call runs.
class ComApartment {
public:
    ComApartment() : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    // RPC_E_CHANGED_MODE means the thread already runs COM in another mode: it can be used, but
    // this call took no reference, so the destructor must not give one back.
    bool Usable() const { return SUCCEEDED(m_hr) || m_hr == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_hr;
};

// A BSTR of an ANSI text, freed when it goes.
class Bstr {
public:
    explicit Bstr(const std::string& text)
    {
        // A length of -1 counts the terminator too, so "open" needs 5 characters; a failed
        // conversion leaves a single zero and thus an empty string.
        int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
        std::vector<wchar_t> wide(n > 0 ? (size_t)n : 1, L'\0');
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
        m_b = SysAllocString(wide.data());
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(m_b); }
    BSTR get() const { return m_b; }

private:
    BSTR m_b;
};

// The result must not go to VariantClear, which would free the string that the Bstr frees again.
VARIANT StringVariant(const Bstr& text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text.get();  // borrowed: the Bstr outlives the call
    return v;
}

// The desktop view's Shell.Application object.
bool DesktopShellDispatch(ComRef<IShellDispatch2>* shell)
{
    ComRef<IShellWindows> windows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.outVoid())))
        return false;
    // The window's location is the desktop's folder (CSIDL_DESKTOP), its root location none.
    VARIANT location;
    VariantInit(&location);
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    VARIANT empty;
    VariantInit(&empty);
    long desktopWindow = 0;
    ComRef<IDispatch> desktop;
    // S_FALSE: no desktop window is registered (no Explorer shell).
    if (windows->FindWindowSW(&location, &empty, SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH, desktop.out()) != S_OK ||
        !desktop)
        return false;
    ComRef<IServiceProvider> services;
    if (FAILED(desktop->QueryInterface(IID_IServiceProvider, services.outVoid()))) return false;
    ComRef<IShellBrowser> browser;
    if (FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.outVoid()))) return false;
    ComRef<IShellView> view;
    if (FAILED(browser->QueryActiveShellView(view.out())) || !view) return false;
    ComRef<IDispatch> background;
    if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.outVoid()))) return false;
    ComRef<IShellFolderViewDual> folderView;
    if (FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.outVoid()))) return false;
    ComRef<IDispatch> application;
    if (FAILED(folderView->get_Application(application.out())) || !application) return false;
    return SUCCEEDED(application->QueryInterface(IID_IShellDispatch2, shell->outVoid()));
}

}  // namespace

bool OpenThroughDesktopShell(const std::string& path, const std::string& directory)
{
    // Declared before the interface pointers so that it is destroyed after them: CoUninitialize
    // has to follow the last Release.
    ComApartment com;
    if (!com.Usable()) return false;
    ComRef<IShellDispatch2> shell;
    if (!DesktopShellDispatch(&shell)) return false;
    Bstr file(path), dir(directory), verb("open");
    VARIANT noArguments;
    VariantInit(&noArguments);
    VARIANT show;
    VariantInit(&show);
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    return SUCCEEDED(shell->ShellExecute(file.get(), noArguments, StringVariant(dir), StringVariant(verb), show));
}

}  // namespace inst
