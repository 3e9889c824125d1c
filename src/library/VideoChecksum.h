#pragma once

#include <QByteArray>
#include <QString>

// The video checksum: the identity of a video, built from its file's size and five samples.
//
// The text is the size in decimal grouped by three with "," (whatever the locale), right-
// aligned with blanks to 16 characters, then " - ", then the five 200-byte samples as 2,000
// upper-case hexadecimal digits. The samples start at floor(k * (size - 200) / 5) for
// k = 1..5, so the last one is the file's final 200 bytes. A file of fewer than 200 bytes is
// read whole into the samples that start at 0; unread bytes are zeros.
//
// Only regular files are read: a missing file, a folder, a FIFO, a device, a file that cannot
// be opened or an empty file give an empty text at once. Reads are positioned (pread), so any
// number of files can be summed at the same time on different threads.

// Returns the checksum text of the file at path, or an empty text (see above). When fewer
// than 1,000 bytes could be read, *message gets "Could only read N out of 1000"; the checksum
// is still returned when the file is simply short (under 1,000 bytes, every sample read as far
// as the size allows), and is empty when a read gave fewer bytes than the size promises (a
// read error or a file cut short while it was read): a wrong identity is never returned.
QByteArray ComputeVideoChecksum(const QString& path, QString* message = nullptr);

// The 16-character size piece of a checksum ("       1,234,567"); longer for 10^12 and more.
QByteArray ChecksumSizeText(qint64 size);
