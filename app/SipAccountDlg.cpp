#include "SipAccountDlg.h"

#include <commdlg.h>

#include "ClientSettings.h"
#include "ManagedBaresip.h"
#include "SipAccountProblemText.h"
#include "SipAccountSettings.h"
#include "resource.h"

namespace {

const char* const kTransports[] = {"", "udp", "tcp", "tls"};

std::string Trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string LoadText(UINT id)
{
    CString text;
    text.LoadString(id);
    return (const char*)text;
}

}  // namespace

CSipAccountDlg::CSipAccountDlg(CWnd* parent, std::function<std::string()> status)
    : CDialog(IDD_SIP_ACCOUNT, parent), m_status(std::move(status))
{
}

BEGIN_MESSAGE_MAP(CSipAccountDlg, CDialog)
    ON_BN_CLICKED(IDC_SIP_BROWSE, OnBrowse)
    ON_WM_TIMER()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

BOOL CSipAccountDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CUserKeySeal seal;
    SipPasswordState password = SipPasswordState::None;
    SipAccountSettings s = LoadSipAccountSettings(seal, &password);
    WipeSecret(&s.account.password);  // only whether one is stored is shown
    m_passwordStored = password == SipPasswordState::Kept;
    ::SetDlgItemTextA(m_hWnd, IDC_SIP_ADDRESS, s.account.address.c_str());
    ::SetDlgItemTextA(m_hWnd, IDC_SIP_AUTH_USER, s.account.authUser.c_str());
    ::SetDlgItemTextA(m_hWnd, IDC_SIP_PROXY, s.account.outboundProxy.c_str());
    const std::string program = s.baresipPath.empty() ? CManagedBaresip::FindProgram("") : s.baresipPath;
    ::SetDlgItemTextA(m_hWnd, IDC_SIP_BARESIP_PATH, program.c_str());
    HWND transport = ::GetDlgItem(m_hWnd, IDC_SIP_TRANSPORT);
    int selected = 0;
    for (int i = 0; i < static_cast<int>(sizeof kTransports / sizeof kTransports[0]); ++i) {
        ::SendMessageA(transport, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kTransports[i]));
        if (s.account.transport == kTransports[i]) selected = i;
    }
    ::SendMessageA(transport, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    ShowStatus(m_status());
    ::SetTimer(m_hWnd, kStatusTimer, kStatusPeriodMs, nullptr);
    return TRUE;
}

std::string CSipAccountDlg::FieldText(int id) const
{
    HWND field = ::GetDlgItem(m_hWnd, id);
    const int length = ::GetWindowTextLengthW(field);
    if (length <= 0) return std::string();
    std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(field, &wide[0], length + 1);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], bytes, nullptr, nullptr);
    ::SecureZeroMemory(&wide[0], wide.size() * sizeof(wchar_t));
    text.resize(text.size() - 1);  // the terminator
    return text;
}

void CSipAccountDlg::ShowStatus(const std::string& text)
{
    std::string line = text;
    if (m_passwordStored) line += (line.empty() ? "" : "\r\n") + LoadText(IDS_SIP_PASSWORD_KEPT);
    ::SetDlgItemTextA(m_hWnd, IDC_SIP_STATUS, line.c_str());
}

void CSipAccountDlg::ShowProblem(UINT textId, int field)
{
    m_problemShown = true;
    ::SetDlgItemTextA(m_hWnd, IDC_SIP_STATUS, LoadText(textId).c_str());
    ::SetFocus(::GetDlgItem(m_hWnd, field));
}

void CSipAccountDlg::OnTimer(UINT_PTR id)
{
    if (id == kStatusTimer && !m_problemShown) ShowStatus(m_status());
}

void CSipAccountDlg::OnClose() { OnCancel(); }

void CSipAccountDlg::OnBrowse()
{
    std::string filter = LoadText(IDS_SIP_BROWSE_FILTER);
    for (char& c : filter)
        if (c == '|') c = '\0';
    char file[MAX_PATH] = "";
    const std::string current = FieldText(IDC_SIP_BARESIP_PATH);
    if (current.size() < sizeof file) memcpy(file, current.c_str(), current.size() + 1);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (::GetOpenFileNameA(&ofn)) ::SetDlgItemTextA(m_hWnd, IDC_SIP_BARESIP_PATH, file);
}

void CSipAccountDlg::OnOK()
{
    SipAccountSettings s;
    s.account.address = Trimmed(FieldText(IDC_SIP_ADDRESS));
    s.account.authUser = FieldText(IDC_SIP_AUTH_USER);
    s.account.outboundProxy = Trimmed(FieldText(IDC_SIP_PROXY));
    const LRESULT transport = ::SendDlgItemMessageA(m_hWnd, IDC_SIP_TRANSPORT, CB_GETCURSEL, 0, 0);
    if (transport > 0 && transport < static_cast<LRESULT>(sizeof kTransports / sizeof kTransports[0]))
        s.account.transport = kTransports[transport];
    s.baresipPath = Trimmed(FieldText(IDC_SIP_BARESIP_PATH));
    s.account.password = FieldText(IDC_SIP_PASSWORD);
    const bool keepPassword = s.account.password.empty() && m_passwordStored;

    // Checked as baresip will be given it; a password kept was checked when it was stored.
    if (!s.account.address.empty()) {
        std::string completed;
        if (CompleteSipAccountAddress(s.account.address, &completed)) s.account.address = completed;
        SipAccount checked = s.account;
        if (keepPassword) checked.password.clear();
        std::string line;
        const SipAccountProblem problem = BaresipAccountLine(checked, &line);
        WipeSecret(&line);
        WipeSecret(&checked.password);
        if (problem != SipAccountProblem::None) {
            WipeSecret(&s.account.password);
            const int field = problem == SipAccountProblem::BadPassword   ? IDC_SIP_PASSWORD
                              : problem == SipAccountProblem::BadAuthUser ? IDC_SIP_AUTH_USER
                              : problem == SipAccountProblem::BadProxy    ? IDC_SIP_PROXY
                              : problem == SipAccountProblem::BadTransport ? IDC_SIP_TRANSPORT
                                                                            : IDC_SIP_ADDRESS;
            ShowProblem(SipAccountProblemText(problem), field);
            return;
        }
    }
    if (!s.baresipPath.empty() && CManagedBaresip::FindProgram(s.baresipPath).empty()) {
        WipeSecret(&s.account.password);
        ShowProblem(IDS_SIP_BARESIP_NOT_FOUND, IDC_SIP_BARESIP_PATH);
        return;
    }
    // A path found on the PATH is not stored: it is found again where it is then.
    if (s.baresipPath == CManagedBaresip::FindProgram("")) s.baresipPath.clear();
    CUserKeySeal seal;
    const bool saved = SaveSipAccountSettings(seal, s, keepPassword);
    WipeSecret(&s.account.password);
    ::SetDlgItemTextA(m_hWnd, IDC_SIP_PASSWORD, "");
    if (!saved) {
        ShowProblem(IDS_SIP_STATUS_SAVE_FAILED, IDOK);
        return;
    }
    ::KillTimer(m_hWnd, kStatusTimer);
    EndDialog(IDOK);
}
