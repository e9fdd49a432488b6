// Showing help: the F1 hook of panels, the system's help callback and the
// dispatch of a help file by its type.
//
// helpKeyProc (panel, key): any key but F1 (315) comes back.  For F1 the
// topic is the current field's help identifier, else the panel's own with
// the context text of its extension, else the current help identifier
// (helpctx.h) with no context.  A topic of 0 or more is shown (helpShow)
// and the key is consumed (0); a negative one beeps twice and comes back.
//
// helpShow (topic, context): the file and page that helpResolve finds for
// the current help context (an entry naming no help file: the topic in the
// built-in viewer), else the topic through the registry (helpShowTopic).  helpShowTopic: 1 for a
// negative topic, or when no entry covers the topic (strict search) or topic 0 (loose); else the
// topic from the entry's file, whether or not its library opens.
//
// helpShowFile (file, topic, context): a ".hlp" file (any case) goes to
// Windows help, a ".chm" file to HTML Help (the page of the topic, with the
// context text's context and in the file it names, if any), both looked up
// in the help folder.  When they fail, or for any other extension,
// helpError with an empty reason and the built-in viewer (helpview.h) with
// the status line saved around it; an empty name, and a file of a help
// program that does not exist (winhelp.h: neither does here), go to the
// viewer without the error.  A null file shows the error for code 0 and
// answers 1; otherwise 0.
//
// helpShowFailed (topic): what a help program's failure leaves: helpError
// for the failed show, then the topic in the built-in viewer.
//
// helpError (code, topic): the error message box "Ошибка загрузки страницы
// помощи|<the library's text for code>|страница #<topic>".
#pragma once

#include <cstdint>

struct Panel;

int helpKeyProc(Panel* panel, int key);
int helpShow(int32_t topic, const char* context);
int helpShowTopic(int32_t topic, const char* context);
int helpShowFile(const char* file, int32_t topic, const char* context);
void helpError(int code, int32_t topic);
void helpShowFailed(int32_t topic);
