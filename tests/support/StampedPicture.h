// Picture text as a document saved long ago holds it: the program's own PNG
// of the picture with a time stamp of 2001-02-03 04:05:06.
#pragma once

#include "CoreUtilities/PictureHandle.h"

#include <string>

// The base64 text, as the document writer writes it; empty when the
// picture could not be encoded.
std::string OldStampedPictureText(PictureHandle picture);
