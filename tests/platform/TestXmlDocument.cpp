/*
 * Feeds byte strings to XmlDocument::parse and compares what path queries return, or which libxml2
 * error code comes back. The small helpers turn a parse or query failure into a test failure, so
 * most tests read as a document, a path and the expected strings. The groups cover namespaces in
 * paths, entity declarations, the choice of encoding, mending of input that is not quite XML, and
 * long CDATA sections held against libxml2's own parse. Two tests write files to a temporary
 * directory, and one redirects the stderr of the whole process while it runs.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/ShiftJis.h"
#include "platform/XmlDocument.h"
#include "support/TestFiles.h"

namespace {

// A failed parse marks the test as failed but still returns a document, <empty/>, so callers can
// use the result without a check of their own.
XmlDocument parsed(const QByteArray& data, const QByteArray& charset = {}) {
    DocumentError error;
    std::optional<XmlDocument> document = XmlDocument::parse(data, charset, &error);
    EXPECT_TRUE(document) << error.code << " " << error.message.toStdString();
    if (!document)
        return std::move(*XmlDocument::parse("<empty/>"));
    return std::move(*document);
}

// An empty result has two meanings: the path matched nothing, or the query itself failed. Only the
// second also fails the expectation here, with the code in the message; code starts at -1 so that
// a query that leaves it unset shows up as such.
std::vector<std::string> values(const XmlDocument& document, const QString& path) {
    std::vector<std::string> out;
    int code = -1;
    const auto nodes = document.query(path, &code);
    EXPECT_TRUE(nodes) << path.toStdString() << " failed with " << code;
    if (nodes)
        for (const XmlNode& node : *nodes)
            out.push_back(node.stringValue().toStdString());
    return out;
}

using Strings = std::vector<std::string>;

// Prefixed elements stand beside or before plain ones with the same local name: itunes:title comes
// before title in both the channel and the item, and atom:link before link. A lookup by local name
// alone would return the prefixed ones as well. The item's summary exists only with a prefix.
const QByteArray rss20WithExtensions = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"
     xmlns:atom="http://www.w3.org/2005/Atom" xmlns:media="http://search.yahoo.com/mrss/">
  <channel>
    <itunes:title>Podcast title</itunes:title>
    <title>Channel title</title>
    <atom:link href="http://example.org/self" rel="self"/>
    <item>
      <itunes:title>Episode one (itunes)</itunes:title>
      <title>Episode one</title>
      <atom:link href="http://example.org/wrong"/>
      <link>http://example.org/1</link>
      <itunes:summary>not a description</itunes:summary>
    </item>
  </channel>
</rss>)";

}  // namespace

TEST(XmlDocument, PrefixedElementsOfOtherNamespacesAreNotPlainSteps) {
    const XmlDocument doc = parsed(rss20WithExtensions);
    EXPECT_EQ(values(doc, QStringLiteral("/rss/channel/title")), Strings{"Channel title"});
    EXPECT_EQ(values(doc, QStringLiteral("/rss/channel/item/title")), Strings{"Episode one"});
    EXPECT_EQ(values(doc, QStringLiteral("/rss/channel/item/link")), Strings{"http://example.org/1"});
    const auto items = doc.query(QStringLiteral("/rss/channel/item"));
    ASSERT_TRUE(items && items->size() == 1);
    // childElements has to follow the same rule as query: itunes:summary is the only summary in
    // the item, so the plain name finds nothing, while link finds one element and not the
    // atom:link next to it.
    EXPECT_TRUE(doc.childElements(items->first(), QStringLiteral("summary")).isEmpty());
    EXPECT_EQ(doc.childElements(items->first(), QStringLiteral("link")).size(), 1);
}

TEST(XmlDocument, UnprefixedStepsMatchTheDocumentsDefaultNamespace) {
    const XmlDocument rdf = parsed(R"(<?xml version="1.0"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/">
  <channel><title>Site</title></channel>
  <item><title>One</title></item><item><title>Two</title></item>
</rdf:RDF>)");
    // Only the root carries a prefix; channel, item and title are in the default namespace. In
    // standard XPath 1.0 an unprefixed step means no namespace at all and would match none of
    // them, so query has to bring the default namespace in itself.
    EXPECT_EQ(values(rdf, QStringLiteral("/rdf:RDF/channel/title")), Strings{"Site"});
    EXPECT_EQ(values(rdf, QStringLiteral("/rdf:RDF/item/title")), (Strings{"One", "Two"}));

    const XmlDocument atom = parsed(R"(<feed xmlns="http://www.w3.org/2005/Atom" xmlns:x="urn:other">
  <title>Feed</title><x:title>Other</x:title><entry><title>E</title><link href="http://e/"/></entry></feed>)");
    // x:title has the same local name but lies in urn:other, so a single string is expected.
    EXPECT_EQ(values(atom, QStringLiteral("/feed/title")), Strings{"Feed"});
    // A default namespace does not apply to attributes: href is in no namespace although link is
    // in Atom's, so the last step must be matched differently from the steps before it.
    EXPECT_EQ(values(atom, QStringLiteral("/feed/entry/link/@href")), Strings{"http://e/"});
}

TEST(XmlDocument, RdfAndDcPrefixesFollowTheDocumentsOwnDeclarations) {
    // The prefixes are bound late in the document and dc to the same URI as usual.
    const XmlDocument doc = parsed(R"(<RDF xmlns="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <item xmlns="http://purl.org/rss/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:date>2008-03-07T21:05:00+09:00</dc:date></item>
  <r:x xmlns:r="http://www.w3.org/1999/02/22-rdf-syntax-ns#"/>
</RDF>)");
    // "rdf" is never declared in this document: a path using it fails.
    int code = 0;
    EXPECT_FALSE(doc.query(QStringLiteral("/rdf:RDF/item/dc:date"), &code));
    EXPECT_EQ(code, XML_XPATH_UNDEF_PREFIX_ERROR);
    // Two default namespaces are in play: RDF lies in the rdf syntax one, item in the RSS 1.0 one
    // declared on itself. Both unprefixed steps must match, and dc must be known although it is
    // declared on the item and not on the root.
    EXPECT_EQ(values(doc, QStringLiteral("/RDF/item/dc:date")), Strings{"2008-03-07T21:05:00+09:00"});

    const XmlDocument bound = parsed(R"(<a:RDF xmlns:a="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
      xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><a:item><x:date xmlns:x="urn:not-dc"/></a:item>
      <a:item><dc:date xmlns:dc="urn:custom-dc">D</dc:date></a:item></a:RDF>)");
    // Prefixes are compared by URI, not by spelling: a and rdf are bound to the same one, so
    // rdf:item finds both a:item elements. dc takes the document's own urn:custom-dc. The x:date
    // in the first item is in another namespace; if it matched, an empty string would stand before
    // "D".
    EXPECT_EQ(values(bound, QStringLiteral("/rdf:RDF/rdf:item/dc:date")), Strings{"D"});
}

TEST(XmlDocument, RelativePathsStartAtTheDocument) {
    const XmlDocument doc =
        parsed("<feed><entry><title>A</title></entry><entry><title>B</title></entry></feed>");
    EXPECT_EQ(values(doc, QStringLiteral("feed/entry/title")),
              values(doc, QStringLiteral("/feed/entry/title")));
    EXPECT_EQ(values(doc, QStringLiteral("feed/entry")).size(), 2u);
    // entry is a child of the root and not the root itself, so a relative path does not find it.
    // The query still succeeds, with an empty list, or values() would report a failure.
    EXPECT_TRUE(values(doc, QStringLiteral("entry")).empty());
}

TEST(XmlDocument, StringValuesResolveReferencesAndCdata) {
    const XmlDocument doc =
        parsed(R"(<r><d>a &amp; b &#x3042;<![CDATA[<b>c</b>]]><i>d</i></d><l href="x?a=1&amp;b=2"/></r>)");
    // The value joins all text below d in document order: &amp; gives &, &#x3042; gives the three
    // bytes E3 81 82, the CDATA section gives its tags as plain characters, and the child element
    // i adds its d.
    EXPECT_EQ(values(doc, QStringLiteral("/r/d")), Strings{"a & b \xE3\x81\x82<b>c</b>d"});
    EXPECT_EQ(values(doc, QStringLiteral("/r/l/@href")), Strings{"x?a=1&b=2"});
}

TEST(XmlDocument, DocumentsThatDeclareEntitiesAreRefused) {
    QTemporaryDir dir;
    const QString secret = writeTestFile(dir, QStringLiteral("secret.txt"), "TOP-SECRET-CONTENT");
    ASSERT_FALSE(secret.isEmpty());

    // The title refers to an entity whose content is a file that exists and can be read, so a
    // missing file cannot be the reason for the error.
    const QByteArray external = "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [<!ENTITY x SYSTEM \"file://" +
                                QFile::encodeName(secret) +
                                "\">]>\n<rss><channel><title>&x;</title></channel></rss>";
    // Each level repeats the one below ten times, so &lol3; would stand for 10 * 10 * 10 = 1000
    // copies of "lol", 3000 characters.
    const QByteArray bomb = R"(<?xml version="1.0"?>
<!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">
<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]>
<rss><channel><title>&lol3;</title></channel></rss>)";
    // Nothing refers to this parameter entity, nor to the unparsed one below: the declaration
    // alone is enough for the refusal.
    const QByteArray parameter = R"(<!DOCTYPE r [<!ENTITY % p "x">]><r/>)";
    // A declared entity named like an HTML one is not read as HTML's.
    const QByteArray htmlName = R"(<!DOCTYPE r [<!ENTITY eacute "x">]><r>&eacute;</r>)";
    const QByteArray unparsed =
        R"(<!DOCTYPE r [<!NOTATION n SYSTEM "n"><!ENTITY u SYSTEM "u" NDATA n>]><r/>)";
    for (const QByteArray& data : {external, bomb, parameter, unparsed, htmlName}) {
        DocumentError error;
        EXPECT_FALSE(XmlDocument::parse(data, {}, &error)) << data.constData();
        // libxml2 uses this code for a parse that was stopped from outside, not for a syntax
        // error. It does not tell the reason, so the message has to name entities.
        EXPECT_EQ(error.code, XML_ERR_USER_STOP);
        EXPECT_EQ(error.domain, QStringLiteral("libxml2"));
        EXPECT_TRUE(error.message.contains(QStringLiteral("entities")));
    }
}

TEST(XmlDocument, AnExternalDtdIsNeverLoaded) {
    QTemporaryDir dir;
    const QString dtd = writeTestFile(dir, QStringLiteral("x.dtd"), "<!ENTITY leak \"FROM-THE-DTD\">");
    ASSERT_FALSE(dtd.isEmpty());
    // The entity leak is declared only in the DTD file, so its text could reach the value of t
    // only if that file were read.
    const QByteArray data = "<?xml version=\"1.0\" standalone=\"no\"?>\n<!DOCTYPE r SYSTEM \"file://" +
                            QFile::encodeName(dtd) + "\">\n<r><t>a&leak;b</t></r>";
    DocumentError error;
    const std::optional<XmlDocument> doc = XmlDocument::parse(data, {}, &error);
    // Either outcome will do: the document is refused for the unknown entity, or it is accepted
    // without the entity's text. What must not appear is the content of the DTD.
    if (doc) {
        const auto nodes = doc->query(QStringLiteral("/r/t"));
        ASSERT_TRUE(nodes && nodes->size() == 1);
        EXPECT_FALSE(nodes->first().stringValue().contains(QStringLiteral("FROM-THE-DTD")));
    }
}

TEST(XmlDocument, MalformedDocumentsFailWithLibxml2sCode) {
    // The code must be libxml2's own for the first thing wrong. "just text" counts as an empty
    // document because no start tag is found. The HTML page fails at the unquoted value in
    // charset=utf-8, before its unclosed meta and br matter.
    const struct {
        QByteArray data;
        int code;
    } cases[] = {
        {"<rss><channel></rss>", XML_ERR_TAG_NAME_MISMATCH},
        {"", XML_ERR_DOCUMENT_EMPTY},
        {"just text", XML_ERR_DOCUMENT_EMPTY},
        {"<!DOCTYPE html><html><head><meta charset=utf-8><title>x</title></head><body><br></body></html>",
         XML_ERR_ATTRIBUTE_NOT_STARTED},
        // Neither XML's nor HTML's: still an error.
        {"<rss>&nosuchentity;</rss>", XML_ERR_UNDECLARED_ENTITY},
    };
    for (const auto& c : cases) {
        DocumentError error;
        EXPECT_FALSE(XmlDocument::parse(c.data, {}, &error)) << c.data.constData();
        EXPECT_EQ(error.code, c.code) << c.data.constData() << ": " << error.message.toStdString();
        EXPECT_FALSE(error.message.isEmpty());
    }
}

TEST(XmlDocument, ParserMessagesStayOffStderr) {
    // Anything still buffered must go to the real stderr now, or it would land in the capture and
    // be counted.
    std::fflush(stderr);
    // A writable array and not a pointer to a literal: mkstemp replaces the six X in place, and
    // unlink below needs the resulting name.
    char path[] = "/tmp/orvanta-stderr-XXXXXX";
    const int capture = mkstemp(path);
    ASSERT_GE(capture, 0);
    // Keeps a second descriptor for the real stderr, because dup2 closes the one at STDERR_FILENO
    // when it puts the capture in its place.
    const int saved = dup(STDERR_FILENO);
    dup2(capture, STDERR_FILENO);
    // The calls take different ways to an error: mismatched tags, a declared entity, bytes that
    // are not UTF-8, then an undeclared prefix and a malformed path in queries on a document that
    // parsed.
    XmlDocument::parse("<rss><channel></rss>");
    XmlDocument::parse("<!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>");
    XmlDocument::parse("<r>\xff\xfe</r>");
    if (auto doc = XmlDocument::parse("<r/>")) {
        doc->query(QStringLiteral("/r/undeclared:x"));
        doc->query(QStringLiteral("/r/[[["));
    }
    // Flushed while the descriptor still points at the capture, so that buffered messages count
    // too; only then is the real stderr put back.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Seeking to the end returns the file's length, the number of bytes written to stderr in
    // between.
    const off_t size = lseek(capture, 0, SEEK_END);
    close(capture);
    unlink(path);
    EXPECT_EQ(size, 0);
}

TEST(XmlDocument, TheDocumentsOwnEncodingWinsOverTheTransportCharset) {
    const QString title = QStringLiteral("港町ニュース");
    const QByteArray sjis = *ShiftJis::encode(title);
    const QByteArray declared = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><t>" + sjis + "</t>";
    // Read as ISO-8859-1 the bytes would still parse, since each byte is a character there, but
    // the title would come out as other text. Only the comparison shows which of the two charsets
    // was used.
    EXPECT_EQ(values(parsed(declared, "ISO-8859-1"), QStringLiteral("/t")), Strings{title.toStdString()});

    const QByteArray undeclared = "<?xml version=\"1.0\"?><t>" + sjis + "</t>";
    // An XML declaration without an encoding says nothing about the bytes, so the transport
    // charset decides, as it does with no declaration at all. The second case also gives the name
    // in lower case.
    EXPECT_EQ(values(parsed(undeclared, "Shift_JIS"), QStringLiteral("/t")), Strings{title.toStdString()});
    EXPECT_EQ(values(parsed("<t>" + sjis + "</t>", "shift_jis"), QStringLiteral("/t")),
              Strings{title.toStdString()});

    // The UTF-8 byte order mark counts as the document's own statement and beats the transport
    // charset.
    const QByteArray bom = "\xEF\xBB\xBF<t>" + title.toUtf8() + "</t>";
    EXPECT_EQ(values(parsed(bom, "Shift_JIS"), QStringLiteral("/t")), Strings{title.toStdString()});

    // FF FE announces little-endian UTF-16, the order in which text.utf16() holds its units on a
    // little-endian host. The length appended is size() * 2, as size() counts units of two bytes.
    QByteArray utf16("\xFF\xFE", 2);
    const QString text = QStringLiteral("<t>") + title + QStringLiteral("</t>");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(values(parsed(utf16, "ISO-8859-1"), QStringLiteral("/t")), Strings{title.toStdString()});

    // An unknown transport charset is ignored rather than failing the document.
    EXPECT_EQ(values(parsed("<t>abc</t>", "x-no-such-charset"), QStringLiteral("/t")), Strings{"abc"});
}

TEST(XmlDocument, ReadsWhatRealFeedsSend) {
    // These three are vendor additions found in CP932 but not in the JIS X 0208 set behind plain
    // Shift_JIS. A converter for the strict standard would fail on them, so the names of the
    // Shift_JIS family below must all lead to CP932.
    const QString vendor = QStringLiteral("①㈱Ⅲ");
    const QByteArray sjis = *ShiftJis::encode(vendor);
    const QByteArray eucjp = "\xAD\xA1\xAD\xEA\xAD\xB7";  // the same three in eucJP-ms
    auto declared = [](const char* encoding, const QByteArray& body) {
        return "<?xml version=\"1.0\" encoding=\"" + QByteArray(encoding) + "\"?><t>" + body + "</t>";
    };
    const struct {
        const char* what;
        QByteArray data;
        QByteArray charset;
        // The root's text as UTF-8. In the windows-1252 case E9 becomes é, 93 and 94 the curly
        // quotes and 80 the euro sign, while 81, which has no character there, comes out as
        // U+0081. In the ampersand case &amp;, &#38; and &#x26; each give one &, but "&;x", "&#;"
        // and a lone & are no references and stay as written. A forbidden control, raw or as a
        // reference, becomes one space; the tab is allowed and stays.
        std::string text;
        // The encoding the bytes were really read in, which can differ from the declared one:
        // x-sjis is reported as CP932, and a document that claims UTF-16 in ASCII bytes as UTF-8.
        const char* encoding;
    } cases[] = {
        {"blank lines first", "\n \r\n\t<?xml version=\"1.0\"?><t>a</t>", {}, "a", "UTF-8"},
        {"a mark, then blank lines", "\xEF\xBB\xBF\n\n<?xml version=\"1.0\"?><t>a</t>", {}, "a", "UTF-8"},
        {"Shift_JIS", declared("Shift_JIS", sjis), {}, vendor.toStdString(), "CP932"},
        {"shift-jis", declared("shift-jis", sjis), {}, vendor.toStdString(), "CP932"},
        {"x-sjis", declared("x-sjis", sjis), {}, vendor.toStdString(), "CP932"},
        {"MS_Kanji", declared("MS_Kanji", sjis), {}, vendor.toStdString(), "CP932"},
        {"SJIS", declared("SJIS", sjis), {}, vendor.toStdString(), "CP932"},
        {"transport Shift_JIS", "<t>" + sjis + "</t>", "Shift_JIS", vendor.toStdString(), "CP932"},
        {"EUC-JP", declared("EUC-JP", eucjp), {}, vendor.toStdString(), "EUC-JP-MS"},
        {"the mark wins",
         "\xEF\xBB\xBF" + declared("Shift_JIS", vendor.toUtf8()),
         {},
         vendor.toStdString(),
         "UTF-8"},
        {"labelled UTF-8, is windows-1252",
         declared("UTF-8", "Caf\xE9 \x93x\x94 \x80 \x81"),
         {},
         "Caf\xC3\xA9 \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x82\xAC \xC2\x81",
         "windows-1252"},
        {"unlabelled, is windows-1252", "<t>\xE9</t>", {}, "\xC3\xA9", "windows-1252"},
        {"UTF-16 claimed by ASCII bytes", declared("UTF-16", "a\xC3\xA9"), {}, "a\xC3\xA9", "UTF-8"},
        {"HTML entities",
         "<t>&eacute;&nbsp;&mdash;&check;&hellip;&NotEqualTilde;</t>",
         {},
         "\xC3\xA9\xC2\xA0\xE2\x80\x94\xE2\x9C\x93\xE2\x80\xA6\xE2\x89\x82\xCC\xB8",
         "UTF-8"},
        {"HTML entities in an attribute", "<t a=\"&eacute;&amp;&LT;\"/>", {}, "", "UTF-8"},
        {"HTML entities under an external DOCTYPE",
         "<!DOCTYPE t PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
         "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\"><t>Ol&eacute;</t>",
         {},
         "Ol\xC3\xA9",
         "UTF-8"},
        {"bare ampersands",
         "<t>Tom & Jerry &amp; &#38; &#x26; &;x &#; &</t>",
         {},
         "Tom & Jerry & & & &;x &#; &",
         "UTF-8"},
        {"entities stay text in CDATA and comments",
         "<t><!-- & &eacute; --><![CDATA[&eacute; & <]]></t>",
         {},
         "&eacute; & <",
         "UTF-8"},
        {"forbidden controls",
         "<t>a\x01"
         "b&#1;c&#x1F;d\te</t>",
         {},
         "a b c d\te",
         "UTF-8"},
    };
    for (const auto& c : cases) {
        DocumentError error;
        const std::optional<XmlDocument> doc = XmlDocument::parse(c.data, c.charset, &error);
        ASSERT_TRUE(doc) << c.what << ": " << error.message.toStdString();
        // The path always matches the root, so one string is expected even where the root has no
        // text: the attribute case gives one empty string.
        EXPECT_EQ(values(*doc, QStringLiteral("/t")), Strings{c.text}) << c.what;
        EXPECT_EQ(doc->encoding(), QByteArray(c.encoding)) << c.what;
        // Every windows-1252 case here is a fallback from UTF-8.
        EXPECT_EQ(doc->wasNotUtf8(), doc->encoding() == "windows-1252") << c.what;
    }
    // The table reads element text only, so the attribute's value is asked for here. &LT; in
    // capitals is one of HTML's names too and gives <.
    const auto attribute = XmlDocument::parse("<t a=\"&eacute;&amp;&LT;\"/>");
    ASSERT_TRUE(attribute);
    EXPECT_EQ(values(*attribute, QStringLiteral("/t/@a")), Strings{"\xC3\xA9&<"});
}

TEST(XmlDocument, PathsOutsideTheReadersFormFail) {
    const XmlDocument doc = parsed("<r><a>1</a></r>");
    // Some of these are valid XPath, such as "/r//a", "/r/a[1]" and "/", but the reader takes only
    // named steps joined by single slashes, with an attribute at the very end. "/r/@x/y" goes on
    // after the attribute, "/r/1a" starts a name with a digit and "/r/:a" has an empty prefix. All
    // give the same code.
    for (const char* path : {"/r//a", "/r/a[1]", "", "/", "/r/@", "/r/@x/y", "/r/1a", "/r/:a"}) {
        int code = 0;
        EXPECT_FALSE(doc.query(QLatin1String(path), &code)) << path;
        EXPECT_EQ(code, XML_XPATH_EXPR_ERROR) << path;
    }
}

// Long CDATA sections go past libxml2's character loop; what they yield, and which documents
// fail, must stay what libxml2's own parse of the same bytes gives.
TEST(XmlDocument, LongCdataSectionsReadAsTheParserReadsThem) {
    // One line is 47 bytes, so eight make 376. It holds tags, a bare & and a three-byte character,
    // which a CDATA section must pass on unchanged.
    const QByteArray html =
        QByteArray("<p>Ferry <a href=\"x?a=1&b=2\">times</a> \xE6\xB8\xAF</p>\n").repeated(8);
    const struct {
        const char* what;
        QByteArray data;
        QByteArray readAs = {};  // what libxml2 is given instead, where the reader mends the bytes
    } cases[] = {
        {"plain", "<r><d><![CDATA[" + html + "]]></d><e>tail</e></r>"},
        {"beside text and a short one", "<r>a<![CDATA[" + html + "]]>b<![CDATA[<i>]]>c</r>"},
        {"carriage returns become line feeds", "<r><![CDATA[" + html + "\r\nx\ry]]></r>"},
        {"inside a comment it is no text", "<r><!-- <![CDATA[" + html + "]]> --><d>x</d></r>"},
        {"a start mark inside a section", "<r><![CDATA[<![CDATA[" + html + "]]></r>"},
        {"the marker itself in the text", "<r><?orvanta-cdata?><![CDATA[" + html + "]]></r>"},
        {"U+FFFE is not a character", "<r><![CDATA[" + html + "\xEF\xBF\xBE]]></r>"},
        {"a forbidden control becomes a space", "<r><![CDATA[" + html + "\x01]]></r>",
         "<r><![CDATA[" + html + " ]]></r>"},
        {"after the root", "<r>x</r><![CDATA[" + html + "]]>"},
        {"before the root", "<![CDATA[" + html + "]]><r>x</r>"},
        {"in the document type", "<!DOCTYPE r [<![CDATA[" + html + "]]>]><r>x</r>"},
        {"unterminated", "<r><![CDATA[" + html + "</r>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the \x01 case sets readAs: libxml2 refuses that byte while the reader turns it into
        // a space, so the reference is given the space from the start. In the other cases both
        // parse the same bytes.
        const QByteArray& given = c.readAs.isEmpty() ? c.data : c.readAs;
        // Null means that libxml2 refuses the document, for example for a section outside the root
        // or one without an end. The flags keep it off the network and keep its messages from
        // being printed.
        xmlDocPtr reference =
            xmlReadMemory(given.constData(), static_cast<int>(given.size()), nullptr, "UTF-8",
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        const std::optional<XmlDocument> ours = XmlDocument::parse(c.data);
        // Has to be an ASSERT: *ours is read below whenever the reference exists, and this
        // equality guarantees that it holds a document then.
        ASSERT_EQ(ours.has_value(), reference != nullptr);
        if (reference) {
            // The text of all descendants in a newly allocated string, which the caller must
            // release with xmlFree. For the first case that is the 376 bytes followed by "tail";
            // in the carriage return case "\r\nx\ry" reads as "\nx\ny".
            xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(reference));
            EXPECT_EQ(values(*ours, QStringLiteral("/r")), Strings{reinterpret_cast<const char*>(content)});
            xmlFree(content);
            xmlFreeDoc(reference);
        }
    }
}
