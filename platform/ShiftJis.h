#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Every Shift-JIS conversion of the application goes through here (glibc iconv, code page CP932).
namespace ShiftJis {

// The whole text in CP932, or none when some character has no CP932 form.
std::optional<QByteArray> encode(const QString& text);

// Like encode, but a character without a CP932 form becomes `replacement` (itself encodable).
QByteArray encodeSubstituting(const QString& text, QChar replacement = QChar(0x3013));

// One UTF-16 code unit: its CP932 bytes (one or two), or none. A lone surrogate has none.
std::optional<QByteArray> encodeUnit(char16_t unit);

// CP932 bytes to text; undecodable bytes become U+FFFD.
QString decode(const QByteArray& bytes);

}  // namespace ShiftJis
