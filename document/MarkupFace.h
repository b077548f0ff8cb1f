// A typeface as a "<font=" mark in a text block can carry it.
#pragma once

#include <string>

// Without the characters that end a mark or the text, cut at a character
// boundary to the 31 bytes a box's character format holds. Writers of
// text-block markup use it so that what they write reads back the same.
std::string MarkupFace(const std::string& face);
