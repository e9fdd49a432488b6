// The console message window, as the runtime outside the console frame
// sees it: a replaceable hook.  The default writes the lines, converted from
// the suite's OEM layout to UTF-8, to standard error, one per line, and
// answers the default answer; the console frame installs the real window.
// Texts are in the suite's OEM layout; a column or row of -1 centres.
#pragma once

typedef int (*CwinMsgFn)(const char* const* lines, int lineCount, const char* const* captions,
                         int buttonWidth, int buttonCount, int defaultAnswer, int column, int row,
                         int style);

// Shows the message; returns the chosen button or the key that closed it.
int cwinMsg(const char* const* lines, int lineCount, const char* const* captions, int buttonWidth,
            int buttonCount, int defaultAnswer, int column, int row, int style);
// Installs a hook (null puts the default back); returns the one before.
CwinMsgFn cwinSetMsgHook(CwinMsgFn hook);

// The same window with a title and a status-line text (either may be null).
// Its default writes the title, when there is one, as a line of its own and
// shows the rest through cwinMsg; the status-line text is a hint it leaves
// out.
typedef int (*CwinMsgTextFn)(const char* const* lines, int lineCount, const char* const* captions,
                             int buttonWidth, int buttonCount, int defaultAnswer, int column,
                             int row, int style, const char* title, const char* statusText);

int cwinMsgText(const char* const* lines, int lineCount, const char* const* captions,
                int buttonWidth, int buttonCount, int defaultAnswer, int column, int row, int style,
                const char* title, const char* statusText);
CwinMsgTextFn cwinSetMsgTextHook(CwinMsgTextFn hook);
