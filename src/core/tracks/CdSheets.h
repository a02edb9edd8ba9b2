#pragma once
// The files a CD burner takes: a cue sheet in the CD style (what cdrdao, cdrskin, cuetools,
// shntool and K3b all read) and a cdrdao TOC file with CD-TEXT. Both lay the tracks out as
// CdLayoutOf does. Qt-free: the editor and the command line share them.
#include <string>

#include "platform/WinTypes.h"

namespace sw {

class TTrackList;

struct TCdDisc {
    std::string FileName;   // the WAV file as the sheet names it (CdFileName)
    std::string Title;      // the disc's CD-TEXT title; empty: none in a cue sheet
    std::string Performer;  // empty: none
    // The file is the document's copy at CD format (the same sectors): the sheet's times are
    // taken from the copy's positions, not the document's.
    bool CdCopy = false;
};

// NAME.cd.wav for a document whose base name is NAME, in sheetPath's folder: the CD-format
// copy a sheet for CD writing names when the document itself is not in CD format.
std::string CdCopyPath(const std::string& baseName, const std::string& sheetPath);

// The WAV file's name for a sheet at sheetPath: its bare name when both sit in one folder
// (burners take a relative name from the sheet's folder), its absolute path otherwise.
std::string CdFileName(const std::string& wavPath, const std::string& sheetPath);

// Disc-level TITLE and PERFORMER when set, FILE "name" WAVE, then per checked row
// "  TRACK nn AUDIO", "    TITLE \"name\"", "    INDEX 00 mm:ss:ff" for a pregap and
// "    INDEX 01 mm:ss:ff"; CR LF line ends, no byte-order mark, no comments. Throws EUserError
// when the file name holds a double quote, which no cue sheet can carry.
std::string CdCueSheetText(const TCdDisc& disc, const TTrackList& tracks, const WAVEFORMATEX& format);

// The same tracks as a cdrdao TOC file: CD_DA, the disc's CD-TEXT (a title always, burners
// want one when the tracks have one; language 0 mapped to 9, English; the text in ISO
// 8859-1), then per track its CD-TEXT title, its part of the file in whole sectors (the last
// to the last whole sector of the file) and START for a pregap. LF line ends.
std::string TocFileText(const TCdDisc& disc, const TTrackList& tracks, const WAVEFORMATEX& format);

}  // namespace sw
