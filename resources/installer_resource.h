// Resource numbers of installer.exe (its own; nothing is shared with VnDevDemo).
#pragma once

// String table
#define IDS_ABOUT_INSTALLER 101
#define IDS_NO_CONFIGURATION 102
