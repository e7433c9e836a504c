#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

// Property lists, read in their XML (version 1.0) and binary forms and written as XML, as a tree
// of QVariants:
//   string QString, integer qlonglong, real double, true/false bool, date QDateTime (UTC),
//   data QByteArray, array QVariantList, dict QVariantMap.
// Reading never loads the DTD, touches the network or expands entities: a document that declares
// any entity is refused, as is one nested deeper than any real list. Failures answer none with a
// one-line reason.
class PropertyList {
public:
    // The root value of a binary property list, or of an XML one in any encoding the document
    // declares.
    static std::optional<QVariant> read(const QByteArray& data, QString* error = nullptr);
    static std::optional<QVariant> readFile(const QString& path, QString* error = nullptr);

    // The document for value, UTF-8, with the XML declaration and the property-list DOCTYPE. None
    // when value holds a type the format has no element for, or text XML 1.0 cannot carry.
    static std::optional<QByteArray> write(const QVariant& value, QString* error = nullptr);
    // Replaces the file only once the whole document is written.
    static bool writeFile(const QString& path, const QVariant& value, QString* error = nullptr);

    // Files larger than this are not property lists a user means to hand us.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
};
