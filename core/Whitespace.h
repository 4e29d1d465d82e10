#pragma once

// The white space XML and JSON both allow between their tokens, and no
// other: space, tab, line feed, carriage return.
inline bool isXmlOrJsonSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
