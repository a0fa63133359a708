// The packer window's dialog and control identifiers, shared by its resource script, its
// code and the test driver that works its controls under Wine.
#pragma once

#define IDD_PACK 100

#define IDC_FOLDER 1001
#define IDC_BROWSE 1002
#define IDC_NAME 1003
#define IDC_VERSION 1004
#define IDC_KIND 1005
#define IDC_KIND_HINT 1006
#define IDC_INSTALL_FOLDER 1007
#define IDC_CODE_PAGE 1008
#define IDC_LEVEL 1009
#define IDC_OUTPUT 1010
#define IDC_SAVE_AS 1011
#define IDC_MESSAGES_LABEL 1012
#define IDC_MESSAGES 1013
#define IDC_PROGRESS 1014
#define IDC_STOP 1015
#define IDC_STATUS 1016
#define IDC_OPEN_FOLDER 1017
#define IDC_COPY_COMMAND 1018
#define IDC_CLOSE 1040
#define IDC_MESSAGE_DETAIL 1041  // the selected message, whole  // not IDCANCEL: Esc (IDCANCEL) cancels a build, Close closes
#define IDC_FOLDER_LABEL 1019
#define IDC_NAME_LABEL 1020
#define IDC_VERSION_LABEL 1021
#define IDC_KIND_LABEL 1022
#define IDC_INSTALL_FOLDER_LABEL 1023
#define IDC_CODE_PAGE_LABEL 1024
#define IDC_LEVEL_LABEL 1025
#define IDC_OUTPUT_LABEL 1026
#define IDC_OPEN_INSTALLER 1027
#define IDC_SAVE_PROJECT 1028
#define IDC_PUBLISHER_LABEL 1029
#define IDC_PUBLISHER 1030
#define IDC_COPYRIGHT_LABEL 1031
#define IDC_COPYRIGHT 1032
#define IDC_ICON_LABEL 1033
#define IDC_ICON_FILE 1034
#define IDC_BROWSE_ICON 1035
#define IDC_ICON_PREVIEW 1036  // the chosen icon, as the installer will show it
#define IDC_SIGN_COMMAND_LABEL 1037
#define IDC_SIGN_COMMAND 1038

#define IDD_INSTALLER 200
#define IDC_INSTALLER_FILE 2001
#define IDC_INSTALLER_TEXT 2002
#define IDC_VERIFY 2003
#define IDC_EXTRACT 2004
