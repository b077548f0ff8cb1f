// The settings file is text that anyone may edit, and the toolkit's reader
// trusts it: a value written as @Variant(...) or @DateTime(...) is decoded as
// a serialised object whose lengths it believes, so a damaged one makes it
// ask for gigabytes the first time any value of its section is read. The
// program never writes such values, nor a file anywhere near the size below;
// a file that holds either is set aside before the toolkit sees it.
#pragma once

#include <cstddef>
#include <string_view>

constexpr size_t kLargestSettingsFile = size_t{1} << 20;

// False when the settings text holds a value the toolkit would decode as a
// serialised object. The test is wider than the reader's own rules (quotes,
// lists, escapes and continued lines are all taken into account as
// permissively as they could be), so no such value passes.
bool IsSafeSettingsText(std::string_view text);
