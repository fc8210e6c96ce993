// TesserContextMenu: the context-menu handler as an in-process server that a file manager's host loads.
#include "contextmenu/ContextMenu.h"
#include "platform/ComServer.h"

TM_COM_SERVER_ENTRY_POINTS(tesser::ContextMenuClasses)
