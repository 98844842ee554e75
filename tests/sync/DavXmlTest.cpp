// The multistatus reader: what servers really send is read, hostile bodies are refused.
#include "sync/DavXml.h"

#include <gtest/gtest.h>

#include "TableRows.h"

namespace orvenda {
namespace {

using test::PrintTo;

// One body holds both shapes a response can take: propstat blocks with a status each, and a bare
// status for a resource that is gone. DAV elements stand in the default namespace here and behind
// a prefix in the next test, so the reader has to match by namespace, not by prefix.
TEST(DavXml, ReadsASyncReportWithChangesRemovalsAndToken) {
    const QByteArray body =
        "<?xml version='1.0' encoding='utf-8'?>\n"
        "<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
        "<response><href>/anna/work/a%40x.ics</href><propstat><prop>"
        "<getetag>\"e1\"</getetag><C:calendar-data><![CDATA[BEGIN:VCALENDAR\r\n]]>"
        "END:VCALENDAR&#13;\n</C:calendar-data><unknown><deep/></unknown></prop>"
        "<status>HTTP/1.1 200 OK</status></propstat>"
        "<propstat><prop><getetag>\"wrong\"</getetag></prop>"
        "<status>HTTP/1.1 404 Not Found</status></propstat></response>"
        "<response><href>/anna/work/gone.ics</href><status>HTTP/1.1 404 Not Found</status>"
        "</response><sync-token>http://radicale.org/ns/sync/7</sync-token></multistatus>";
    const auto m = ParseMultistatus(body);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->responses.size(), 2u);
    // The escape stays as sent: %40 is not decoded to @.
    EXPECT_EQ(m->responses[0].href, QStringLiteral("/anna/work/a%40x.ics"));
    // The 404 block comes second, so a reader that kept the last getetag it met would return
    // "wrong". The quotes belong to the value.
    EXPECT_EQ(m->responses[0].etag, "\"e1\"") << "a propstat other than 200 adds nothing";
    // XML itself makes a literal CR LF one LF; a CR sent as a reference stays.
    EXPECT_EQ(m->responses[0].calendarData, QByteArray("BEGIN:VCALENDAR\nEND:VCALENDAR\r\n"));
    // With no propstat, the code comes from the status directly under the response.
    EXPECT_EQ(m->responses[1].status, 404);
    EXPECT_EQ(m->syncToken, "http://radicale.org/ns/sync/7");
}

TEST(DavXml, ReadsTheCollectionProperties) {
    const QByteArray body =
        "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\" "
        "xmlns:cs=\"http://calendarserver.org/ns/\"><d:response><d:href>/anna/work/</d:href>"
        "<d:propstat><d:prop><d:resourcetype><d:collection/><c:calendar/></d:resourcetype>"
        "<c:supported-calendar-component-set><c:comp name=\"VTODO\"/><c:comp name=\"VEVENT\"/>"
        "</c:supported-calendar-component-set><cs:getctag>\"c9\"</cs:getctag>"
        "<d:displayname>Работа</d:displayname></d:prop>"
        "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>";
    const auto m = ParseMultistatus(body);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->responses.size(), 1u);
    const DavResponse& r = m->responses[0];
    EXPECT_TRUE(r.isCollection);
    EXPECT_TRUE(r.isCalendar);
    EXPECT_TRUE(r.hasComponentSet);
    // The comparison is ordered: components come back in document order, VTODO first.
    EXPECT_EQ(r.components, (QStringList{"VTODO", "VEVENT"}));
    EXPECT_EQ(r.ctag, "\"c9\"");
    EXPECT_EQ(r.displayName, QStringLiteral("Работа"));
}

// The body is a QByteArray rather than a literal pointer, so that a generated body can stand in
// the table beside the written ones.
struct HostileBody {
    const char* name;
    QByteArray body;
};

// Opens 100000 elements and closes none. The text is malformed anyway; the point is that the
// reader must reach its refusal without running out of stack, as one recursing per element could.
QByteArray deepNesting() {
    QByteArray b = "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/x</d:href>";
    for (int i = 0; i < 100000; ++i) {
        b += "<a>";
    }
    return b;
}

// Malformed text stands beside well-formed XML that is still no usable answer, such as Html,
// RightNameWrongNamespace and ResponseWithoutHref. TwoRoots begins with a complete root, so the
// reader must go on to the end of the input before it accepts anything.
const HostileBody kHostileBodies[] = {
    {"Empty", ""},
    {"NotXml", "HTTP is not XML"},
    {"Html", "<html><body>Login</body></html>"},
    {"CutInTheMiddle", "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/a"},
    {"TwoRoots",
     "<d:multistatus xmlns:d=\"DAV:\"></d:multistatus><d:multistatus xmlns:d=\"DAV:\"/>"},
    {"RightNameWrongNamespace", "<multistatus xmlns=\"urn:other\"/>"},
    {"ResponseWithoutHref",
     "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:status>HTTP/1.1 200 OK</d:status>"
     "</d:response></d:multistatus>"},
    {"DocumentTypeWithEntities",
     "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x \"xxxxxxxxxxxxxxxx\">]>"
     "<d:multistatus xmlns:d=\"DAV:\">&x;</d:multistatus>"},
    {"ExternalEntity",
     "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
     "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>&x;</d:href></d:response>"
     "</d:multistatus>"},
    {"UndeclaredPrefix", "<d:multistatus><d:response/></d:multistatus>"},
    {"BadCharacterReference", "<d:multistatus xmlns:d=\"DAV:\">&#0;</d:multistatus>"},
    {"DeepNestingNeverClosed", deepNesting()},
};

class DavXmlHostile : public ::testing::TestWithParam<HostileBody> {};

TEST_P(DavXmlHostile, IsRefusedWithAReason) {
    QString why;
    // A refusal is an empty result plus a reason; the tests above leave the second argument out,
    // so it is optional.
    EXPECT_FALSE(ParseMultistatus(GetParam().body, &why));
    EXPECT_FALSE(why.isEmpty());
}

// Each row runs as a test of its own, so one failing body does not hide the others.
INSTANTIATE_TEST_SUITE_P(Rows, DavXmlHostile, ::testing::ValuesIn(kHostileBodies), test::RowName{});

// Zero means that no code could be read from the line.
TEST(DavXml, StatusLines) {
    EXPECT_EQ(StatusLineCode(u"HTTP/1.1 404 Not Found"), 404);
    EXPECT_EQ(StatusLineCode(u"  HTTP/1.1 200 OK "), 200);
    EXPECT_EQ(StatusLineCode(u"HTTP/1.1"), 0);
    EXPECT_EQ(StatusLineCode(u"HTTP/1.1 abc"), 0);
    // 9999 parses as a number, so being numeric is not enough: a code of four digits gives 0 as
    // well.
    EXPECT_EQ(StatusLineCode(u"HTTP/1.1 9999 Big"), 0);
}

// Hrefs are placed in the request as XML text, so markup characters in them must be escaped or the
// body would no longer parse.
TEST(DavXml, MultigetNamesEveryHrefEscaped) {
    const QByteArray body = MultigetBody({"/a/b%40c.ics", "/a/<x>&.ics"});
    const auto back = body.indexOf("/a/&lt;x&gt;&amp;.ics");
    EXPECT_NE(back, -1) << body.toStdString();
    // The percent escape passes through unchanged; escaping it again to %2540 would name another
    // resource.
    EXPECT_NE(body.indexOf("/a/b%40c.ics"), -1);
}

}  // namespace
}  // namespace orvenda
