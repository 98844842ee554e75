#pragma once
// File names between the system's bytes and QString without loss. A name is UTF-8 text for the
// dialogs and the screen, but the system takes any bytes: a byte that is not part of valid UTF-8
// (a name written in Windows-1251 or Latin-1) is carried as an unpaired surrogate, U+DC00 plus
// the byte (U+DC80..U+DCFF), so a name read from the command line, a dialog or another copy of
// the program gives back the very bytes it came as. Qt's own conversions put U+FFFD there and
// lose them.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace orvenda {

// The name as QString; FileNameBytes gives back exactly native.
QString FileNameText(std::string_view native);
// The bytes the system takes for a name given as FileNameText made it, or as typed.
std::string FileNameBytes(const QString& text);
// The name as the screen shows it: a byte that is not text as U+FFFD.
QString ShownFileName(const QString& text);
// An absolute path as Qt's file dialog gives it back, with U+FFFD where a name on disk is not
// UTF-8: each such part taken back as the one entry of its folder that Qt shows so. Nothing when
// no entry or more than one would do: that name is then none the user could have meant.
std::optional<QString> FileNameOnDisk(const QString& path);

}  // namespace orvenda
