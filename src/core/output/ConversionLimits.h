#pragma once
// What the conversions can take exactly, checked before an export writes anything: a source
// outside these limits is refused with its rate or channel count named, never written short.
#include <string>

#include "platform/WinTypes.h"

namespace sw {

// Why source cannot become CD audio ("" when it can): 1 or 2 channels at 8000-192000 Hz.
std::string CdConversionRefusal(const WAVEFORMATEX& source);

// Why a FLAC stream of format cannot be written ("" when it can): the format's own limits of
// channels and bits, and the highest rate the encoder takes.
std::string FlacStreamRefusal(const WAVEFORMATEX& format);

}  // namespace sw
