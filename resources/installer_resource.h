// Resource numbers of installer.exe (its own; nothing is shared with VnDevDemo).
#pragma once

// String table
#define IDS_ABOUT_INSTALLER 101
#define IDS_NO_CONFIGURATION 102
#define IDS_COPY_FAILED 103        // %1 the INF path, %2 the error code in lower-case hexadecimal
#define IDS_NO_CATALOG 104
#define IDS_CAPTION_DRIVERS 105
#define IDS_CAPTION_LAUNCH 106
#define IDS_UPDATE_FAILED 107       // %1 the INF path, %2 the error code in lower-case hexadecimal
#define IDS_NO_NATIVE_INSTALLER 108  // %1 the 64-bit installer's path, %2 the error code
#define IDS_RESTART_QUESTION 109
#define IDS_RESTART_FAILED 110       // %2 the error code
#define IDS_NO_PROGRAM_INI 111       // %1 the INI's path
