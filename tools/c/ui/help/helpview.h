// The built-in help viewer: the topics of a help library shown as pages of
// a scroll panel, each line one item of the topic's text group.
//
// helpView (topic) finds the library for the topic (helpFindLibrary); a
// topic no entry covers ends at once with 360, a library that does not open
// or a topic that cannot be read shows helpError and ends with 360.  The
// page is a scroll panel at columns 5-74, rows 3-21 of the screen (double
// frame, colour set 2, title "Помощь", 15 rows of 66 columns from (2, 2),
// moving page-wise).  Topic 0 is the contents page: its lines are items, the
// cursor hidden, and Enter opens the topic in the line's second value (a
// negative one: the page is read again).  Other topics show their lines as
// text; Enter there reads the page again, as no key selects a link.  A page
// opened from another one is drawn in its place one nesting level up; when
// it ends with 360 (Alt-F1, or a page that could not be shown) the page
// below is read again and shown, with any other key every page ends.  The
// answer is the key that ended the viewer: 27, 360, or -1 when the panel
// could not be built or shown.
//
// helpSetViewLevel: the nesting level, 0 for the first page of a request.
#pragma once

#include <cstdint>

int helpView(int32_t topic);
void helpSetViewLevel(int level);
