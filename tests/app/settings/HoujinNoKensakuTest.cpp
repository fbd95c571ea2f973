/*
 * Tests the company search by name at four levels: building the request URL, parsing the XML
 * answer, filling one record from a search, and a full round trip to a local HTTPS server. The URL
 * and parser tests call static functions and need no network. The round-trip tests start an
 * HttpsTestServer with a canned reply, point the settings at it, write a certificate to a
 * temporary directory for the client to trust, then check both the result and the request targets
 * the server recorded. Failures are expected as HoujinSearchError, and several tests compare its
 * Japanese message word for word, so changing such a text means changing it here too.
 */
#include "HoujinNoKensaku.h"

#include "HttpsTestServer.h"

#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace vornex;
using vornex::test::HttpsTestServer;

namespace {

// An answer as the register gives it for a partial-match search (type 12: XML, UTF-8), with
// invented corporations.
const QByteArray kTwoCorporations = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<corporations>
<lastUpdateDate>2026-12-11</lastUpdateDate>
<count>2</count>
<divideNumber>1</divideNumber>
<divideSize>1</divideSize>
<corporation>
<sequenceNumber>1</sequenceNumber>
<corporateNumber>1234567890123</corporateNumber>
<process>01</process>
<correct>0</correct>
<updateDate>2024-04-01</updateDate>
<changeDate>2015-10-05</changeDate>
<name>株式会社山田交通</name>
<nameImageId/>
<kind>301</kind>
<prefectureName>東京都</prefectureName>
<cityName>千代田区</cityName>
<streetNumber>丸の内１丁目２－３</streetNumber>
<addressImageId/>
<prefectureCode>13</prefectureCode>
<cityCode>101</cityCode>
<postCode>1000005</postCode>
<addressOutside/>
<addressOutsideImageId/>
<closeDate/>
<closeCause/>
<successorCorporateNumber/>
<changeCause/>
<assignmentDate>2015-10-05</assignmentDate>
<latest>1</latest>
<enName>Yamada Kotsu Co., Ltd.</enName>
<enPrefectureName>Tokyo</enPrefectureName>
<enCityName>1-2-3 Marunouchi, Chiyoda ku</enCityName>
<enAddressOutside/>
<furigana>ヤマダコウツウ</furigana>
<hihyoji>0</hihyoji>
</corporation>
<corporation>
<sequenceNumber>2</sequenceNumber>
<corporateNumber>9876543210987</corporateNumber>
<name>山田交通有限会社 &amp; 関連</name>
<prefectureName>大阪府</prefectureName>
<cityName>大阪市北区</cityName>
<streetNumber>梅田</streetNumber>
<postCode>5300001</postCode>
<futureField><nested>x</nested></futureField>
<furigana>ヤマダコウツウ</furigana>
</corporation>
</corporations>
)";

// Well-formed XML with the expected root element but no corporation inside, so a parser has to
// tell "nothing found" apart from an answer it cannot read.
const QByteArray kNoCorporation = R"(<?xml version="1.0" encoding="UTF-8"?>
<corporations><lastUpdateDate>2026-12-11</lastUpdateDate><count>0</count>
<divideNumber>0</divideNumber><divideSize>0</divideSize></corporations>)";

// Writes the PEM text to ca.pem inside dir and returns the path. The QFile is closed when it goes
// out of scope, so the content is on disk before a client opens it. The directory is deleted with
// its QTemporaryDir, so dir must outlive each search that uses the path. The file name is fixed: a
// second call with the same dir overwrites the first certificate.
QString caFile(const QTemporaryDir &dir, const QByteArray &pem) {
    const QString path = dir.filePath(QStringLiteral("ca.pem"));
    QFile file(path);
    // A non-fatal check, because the fatal ASSERT macros can't be used in a function that returns
    // a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pem);
    return path;
}

} // namespace

TEST(HoujinApiSearch, RequestKeepsEveryCharacterOfTheNameInItsParameter) {
    struct Case {
        QString name;
    };
    // Each name holds characters with a meaning in URLs: '&' and '=' separate parameters, '#'
    // starts a fragment, and '?' starts a query. The literal "%20" must itself be escaped, to
    // "%2520", or it would come back as a space. The full-width space and half-width kana check
    // the UTF-8 encoding.
    const Case cases[] = {
        {QStringLiteral("山田交通")},   {QStringLiteral("A&B=C")},
        {QStringLiteral("1+1 #2")},     {QStringLiteral("株式会社　ｶﾅ%20")},
        {QStringLiteral("?id=stolen")},
    };
    HoujinApiSettings settings;
    // Only the id is set, so the host and path checked below come from the default endpoint. The
    // '/' and '+' test that the id survives encoding as well as the name.
    settings.applicationId = QStringLiteral("app-id/x+y");
    for (const Case &c : cases) {
        const QUrl url = HoujinApiSearch::requestUrl(settings, c.name);
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(url.host(), QStringLiteral("api.houjin-bangou.nta.go.jp"));
        EXPECT_EQ(url.path(), QStringLiteral("/4/name"));
        // Read back as a server would: split at '&', then '=', then percent-decode.
        const QList<QByteArray> pairs = url.query(QUrl::FullyEncoded).toLatin1().split('&');
        // An unescaped '&' in "A&B=C" would make a fifth piece here. Exactly four pairs, together
        // with the four values checked below, also means no parameter is sent twice.
        ASSERT_EQ(pairs.size(), 4);
        QMap<QByteArray, QString> parameters;
        for (const QByteArray &pair : pairs) {
            // Splits at the first '='. A result of -1 means there is no '=', and 0 means an empty
            // parameter name; both are refused. Percent-decoding leaves '+' alone, so a space sent
            // as '+' would fail the comparison with "1+1 #2".
            const qsizetype eq = pair.indexOf('=');
            ASSERT_GT(eq, 0);
            parameters[pair.left(eq)] =
                QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
        }
        EXPECT_EQ(parameters.value("id"), settings.applicationId);
        EXPECT_EQ(parameters.value("name"), c.name);
        EXPECT_EQ(parameters.value("type"), QStringLiteral("12"));
        EXPECT_EQ(parameters.value("mode"), QStringLiteral("2"));
    }
}

TEST(HoujinApiSearch, ParsesTheRegistersAnswer) {
    const QList<THoujinRecord> found = HoujinApiSearch::parseResponse(kTwoCorporations);
    // Fatal, because the code below indexes found[0] and found[1].
    ASSERT_EQ(found.size(), 2);
    const THoujinRecord &first = found[0];
    EXPECT_EQ(first.SequenceNumber, QStringLiteral("1"));
    EXPECT_EQ(first.CorporateNumber, QStringLiteral("1234567890123"));
    EXPECT_EQ(first.Process, QStringLiteral("01"));
    EXPECT_EQ(first.Name, QStringLiteral("株式会社山田交通"));
    EXPECT_EQ(first.Kind, QStringLiteral("301"));
    EXPECT_EQ(first.PrefectureName, QStringLiteral("東京都"));
    EXPECT_EQ(first.CityName, QStringLiteral("千代田区"));
    EXPECT_EQ(first.StreetNumber, QStringLiteral("丸の内１丁目２－３"));
    EXPECT_EQ(first.PrefectureCode, QStringLiteral("13"));
    EXPECT_EQ(first.CityCode, QStringLiteral("101"));
    EXPECT_EQ(first.PostCode, QStringLiteral("1000005"));
    EXPECT_EQ(first.AssignmentDate, QStringLiteral("2015-10-05"));
    EXPECT_EQ(first.Latest, QStringLiteral("1"));
    EXPECT_EQ(first.EnName, QStringLiteral("Yamada Kotsu Co., Ltd."));
    EXPECT_EQ(first.EnCityName, QStringLiteral("1-2-3 Marunouchi, Chiyoda ku"));
    EXPECT_EQ(first.Furigana, QStringLiteral("ヤマダコウツウ"));
    EXPECT_EQ(first.Hihyoji, QStringLiteral("0"));
    // The element is there but self-closed, and it reads as an empty string.
    EXPECT_TRUE(first.CloseDate.isEmpty());

    // Missing fields stay empty, entities are decoded, unknown elements do not disturb.
    const THoujinRecord &second = found[1];
    EXPECT_EQ(second.SequenceNumber, QStringLiteral("2"));
    EXPECT_EQ(second.Name, QStringLiteral("山田交通有限会社 & 関連"));
    EXPECT_EQ(second.PostCode, QStringLiteral("5300001"));
    // furigana comes after the unknown futureField with its nested child, so this holds only if
    // the parser skips that whole element and carries on at the right depth.
    EXPECT_EQ(second.Furigana, QStringLiteral("ヤマダコウツウ"));
    // The first record has process 01 and the second has no such element, so a value carried over
    // from one record to the next would show up here.
    EXPECT_TRUE(second.Process.isEmpty());
}

TEST(HoujinApiSearch, AnAnswerWithoutCorporationsIsAnEmptyList) {
    EXPECT_TRUE(HoujinApiSearch::parseResponse(kNoCorporation).isEmpty());
}

TEST(HoujinApiSearch, TextThatIsNotTheRegistersXmlIsAnError) {
    // In order: no text at all, well-formed markup with a different root, a corporation cut off in
    // the middle, and plain text. The cut-off case must throw and not return the half-read record.
    const QByteArray cases[] = {
        "",
        "<html><body>Service Unavailable</body></html>",
        "<corporations><corporation><name>unclosed",
        "051,the request was refused",
    };
    for (const QByteArray &text : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_THROW(HoujinApiSearch::parseResponse(text), HoujinSearchError);
    }
}

TEST(HoujinNoKensaku, FillsTheFirstCorporationOrAnEmptyRecord) {
    // Stands in for the network search: it returns a preset list and remembers the name it was
    // asked for, so HoujinNoKensaku can be tested through the HoujinSearch interface alone.
    class Listed : public HoujinSearch {
    public:
        QList<THoujinRecord> answer;
        QString asked;
        QList<THoujinRecord> search(const QString &name) override {
            asked = name;
            return answer;
        }
    } search;
    search.answer = HoujinApiSearch::parseResponse(kTwoCorporations);
    THoujinRecord result;
    EXPECT_TRUE(HoujinNoKensaku(search, result, QStringLiteral("山田")));
    EXPECT_EQ(search.asked, QStringLiteral("山田"));
    EXPECT_EQ(result, search.answer.first());

    // result still holds the first corporation from the call above, so the checks below show that
    // an empty answer returns false and also clears the old record.
    search.answer.clear();
    EXPECT_FALSE(HoujinNoKensaku(search, result, QStringLiteral("山田")));
    EXPECT_EQ(result, THoujinRecord{});
}

TEST(HoujinApiSearch, AsksTheServerOverVerifiedTls) {
    HttpsTestServer server({200, "application/xml; charset=UTF-8", kTwoCorporations});
    QTemporaryDir dir;
    HoujinApiSettings settings;
    settings.endpoint = server.url(QStringLiteral("/4/name"));
    settings.applicationId = QStringLiteral("TESTAPPID");
    // The client is told to trust the test server's own certificate, which lets the handshake
    // succeed without touching the system's trust store.
    settings.caFile = caFile(dir, server.certificatePem());

    const QList<THoujinRecord> found =
        HoujinApiSearch(settings).search(QStringLiteral("山田 交通&"));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].CorporateNumber, QStringLiteral("1234567890123"));

    const QList<QByteArray> targets = server.requestTargets();
    ASSERT_EQ(targets.size(), 1);
    // The recorded target starts at the path, as in "/4/name?id=...", so a dummy scheme and host
    // are put in front to let QUrl parse it.
    const QUrl seen(QStringLiteral("https://x") + QString::fromLatin1(targets[0]));
    EXPECT_EQ(seen.path(), QStringLiteral("/4/name"));
    const QUrlQuery query(seen);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded),
              QStringLiteral("TESTAPPID"));
    // With a raw '&' the query would split there and the name would come back without its last
    // character.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded),
              QStringLiteral("山田 交通&"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("type")), QStringLiteral("12"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("mode")), QStringLiteral("2"));
}

TEST(HoujinApiSearch, RefusesAServerItCannotVerify) {
    HttpsTestServer server({200, "application/xml; charset=UTF-8", kTwoCorporations});
    QTemporaryDir dir;
    // A second identity, separate from the server's, so its certificate can't vouch for the
    // server.
    const vornex::test::TlsIdentity stranger = vornex::test::makeTlsIdentity();
    struct Case {
        const char *what;
        QString caFile; // empty: the system's trust store
    };
    const Case cases[] = {
        {"system trust store", QString()},
        {"another certificate", caFile(dir, stranger.certificatePem)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HoujinApiSettings settings;
        settings.endpoint = server.url(QStringLiteral("/4/name"));
        settings.applicationId = QStringLiteral("TESTAPPID");
        settings.caFile = c.caFile;
        try {
            HoujinApiSearch(settings).search(QStringLiteral("山田"));
            // Reached only if search returns without throwing; otherwise a missing exception would
            // let the test pass unnoticed.
            ADD_FAILURE() << "the search went through";
        } catch (const HoujinSearchError &error) {
            EXPECT_TRUE(error.message().startsWith(
                QStringLiteral("法人番号システムに接続できませんでした")))
                << error.message().toStdString();
            // The detail after the fixed Japanese prefix is matched by one word in either case, so
            // its exact wording is left open. It still has to show that the certificate was the
            // cause, not some other connection failure.
            EXPECT_TRUE(
                error.message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
                << error.message().toStdString();
            // The id travels in the URL's query, so an error text that quoted the URL would reveal
            // it to whoever reads the message.
            EXPECT_FALSE(error.message().contains(QStringLiteral("TESTAPPID")));
        }
    }
    // The request never reached the server: the handshake failed before it.
    EXPECT_TRUE(server.requestTargets().isEmpty());
}

TEST(HoujinApiSearch, AnErrorStatusIsReportedWithTheServersReason) {
    HttpsTestServer server(
        {403, "text/plain; charset=UTF-8", "010,アプリケーションIDが不正です\n"});
    QTemporaryDir dir;
    HoujinApiSettings settings;
    settings.endpoint = server.url(QStringLiteral("/4/name"));
    settings.applicationId = QStringLiteral("TESTAPPID");
    settings.caFile = caFile(dir, server.certificatePem());
    try {
        HoujinApiSearch(settings).search(QStringLiteral("山田"));
        ADD_FAILURE() << "the search went through";
    } catch (const HoujinSearchError &error) {
        // The message is a fixed sentence with the status code, then CR LF, then the reply body
        // decoded as UTF-8. The body ends in a newline that the expected text lacks, so trailing
        // white space has to be trimmed.
        EXPECT_EQ(error.message(),
                  QStringLiteral("法人番号システムが検索を受け付けませんでした(HTTP 403)\r\n"
                                 "010,アプリケーションIDが不正です"));
    }
}

TEST(HoujinApiSearch, RefusesToSendTheIdAnywhereButAnHttpsEndpoint) {
    struct Case {
        const char *what;
        QString endpoint;
        QString applicationId;
        QString message;
    };
    const QString noId = QStringLiteral("法人番号システムのアプリケーションIDが設定されていません");
    const QString badEndpoint =
        QStringLiteral("法人番号システムの接続先が正しくありません(https のみ使用できます)");
    // Each case has one fault: the first two pair a usable endpoint with a missing id, the others
    // pair an id with an unusable endpoint. An id of two spaces counts as missing. The last URL
    // has the right scheme but an empty host, so checking for https alone is not enough.
    const Case cases[] = {
        {"no id", kHoujinApiEndpoint, QString(), noId},
        {"blank id", kHoujinApiEndpoint, QStringLiteral("  "), noId},
        {"plain http", QStringLiteral("http://127.0.0.1:9/4/name"), QStringLiteral("ID"),
         badEndpoint},
        {"ftp", QStringLiteral("ftp://127.0.0.1/4/name"), QStringLiteral("ID"), badEndpoint},
        {"no host", QStringLiteral("https:///4/name"), QStringLiteral("ID"), badEndpoint},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HoujinApiSettings settings;
        settings.endpoint = c.endpoint;
        settings.applicationId = c.applicationId;
        try {
            HoujinApiSearch(settings).search(QStringLiteral("山田"));
            ADD_FAILURE() << "the search went through";
        } catch (const HoujinSearchError &error) {
            // The exact text shows which check refused the call. A request that had been tried and
            // failed would give the connection message instead, so these settings must be rejected
            // before anything is sent.
            EXPECT_EQ(error.message(), c.message);
        }
    }
}
