#pragma once
// The two rules by which the report page holds outside text (scene, node and file names): as
// text of the page, and as a link. WriteReportPage (batch_report.h) puts every name through one
// of them.

#include <string>
#include <string_view>

// text as HTML text or as a quoted attribute value: & < > " ' as character references; bytes
// that are not UTF-8, and characters an HTML page may not hold (controls but tab, line feed and
// carriage return; noncharacters), as U+FFFD.
std::string HtmlText(std::string_view text);

// path (relative, "/" between folders) as a relative URL naming the same file: every byte of a
// segment but letters, digits and - . _ ~ percent-encoded, so that no name reads as a scheme,
// a query, a fragment, a host or another folder. Empty segments are left out: the URL stays
// relative even when path starts with "/".
std::string RelativeUrl(std::string_view path);
