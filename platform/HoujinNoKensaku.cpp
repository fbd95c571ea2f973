/*
 * Turns a company name into one HTTPS GET against the register and the XML answer into records.
 * search checks the settings, takes its URL from requestUrl, lets libcurl fill a byte array
 * through collect, and hands a body that came with status 200 to parseResponse, which places the
 * element texts through the kFields table. Failures detected on the way leave as
 * HoujinSearchError, so an empty list means the answer was readable but held no corporation.
 * HoujinNoKensaku reduces the list to its first record.
 */
#include "HoujinNoKensaku.h"

#include "Curl.h"

#include <QFile>
#include <QXmlStreamReader>

#include <memory>

namespace vornex {

namespace {

// The XML element of each field, in the order of THoujinRecord.
struct FieldName {
    const char *element;
    QString THoujinRecord::*field;
};

// Supporting a further register element takes a member in THoujinRecord and a row here;
// parseResponse skips an element without a row.
const FieldName kFields[] = {
    {"sequenceNumber", &THoujinRecord::SequenceNumber},
    {"corporateNumber", &THoujinRecord::CorporateNumber},
    {"process", &THoujinRecord::Process},
    {"correct", &THoujinRecord::Correct},
    {"updateDate", &THoujinRecord::UpdateDate},
    {"changeDate", &THoujinRecord::ChangeDate},
    {"name", &THoujinRecord::Name},
    {"nameImageId", &THoujinRecord::NameImageId},
    {"kind", &THoujinRecord::Kind},
    {"prefectureName", &THoujinRecord::PrefectureName},
    {"cityName", &THoujinRecord::CityName},
    {"streetNumber", &THoujinRecord::StreetNumber},
    {"addressImageId", &THoujinRecord::AddressImageId},
    {"prefectureCode", &THoujinRecord::PrefectureCode},
    {"cityCode", &THoujinRecord::CityCode},
    {"postCode", &THoujinRecord::PostCode},
    {"addressOutside", &THoujinRecord::AddressOutside},
    {"addressOutsideImageId", &THoujinRecord::AddressOutsideImageId},
    {"closeDate", &THoujinRecord::CloseDate},
    {"closeCause", &THoujinRecord::CloseCause},
    {"successorCorporateNumber", &THoujinRecord::SuccessorCorporateNumber},
    {"changeCause", &THoujinRecord::ChangeCause},
    {"assignmentDate", &THoujinRecord::AssignmentDate},
    {"latest", &THoujinRecord::Latest},
    {"enName", &THoujinRecord::EnName},
    {"enPrefectureName", &THoujinRecord::EnPrefectureName},
    {"enCityName", &THoujinRecord::EnCityName},
    {"enAddressOutside", &THoujinRecord::EnAddressOutside},
    {"furigana", &THoujinRecord::Furigana},
    {"hihyoji", &THoujinRecord::Hihyoji},
};

// Compares names exactly, case included; nullptr tells parseResponse to skip the element.
QString THoujinRecord::*fieldOf(QStringView element) {
    for (const FieldName &f : kFields)
        if (element == QLatin1String(f.element))
            return f.field;
    return nullptr;
}

// An answer larger than this is no answer of the register's first page.
constexpr qsizetype kMaxAnswer = 16 * 1024 * 1024;

size_t collect(char *data, size_t size, size_t count, void *target) {
    auto *body = static_cast<QByteArray *>(target);
    const size_t length = size * count;
    // Checked before appending, so body never grows past 16 MiB: with 16 MiB less 10 bytes held, a
    // chunk of 11 is refused whole.
    if (body->size() + qsizetype(length) > kMaxAnswer)
        return 0; // libcurl ends the transfer with a write error
    body->append(data, qsizetype(length));
    return length;
}

// The first line of an error answer, short enough for a message box.
QString firstLine(const QByteArray &body) {
    // Trimming before the split drops leading blank lines, which would otherwise make the first
    // line empty.
    QString text = QString::fromUtf8(body).trimmed();
    text = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    return text.left(200);
}

} // namespace

QUrl HoujinApiSearch::requestUrl(const HoujinApiSettings &settings, const QString &name) {
    // Built by hand: QUrlQuery leaves "+" and "=" as they are, which the server would read as a
    // space and a separator.
    auto encode = [](const QString &value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    const QString query = QStringLiteral("id=") + encode(settings.applicationId) +
                          QStringLiteral("&name=") + encode(name) +
                          QStringLiteral("&type=12&mode=2");
    QUrl url(settings.endpoint);
    // The values are already encoded, so StrictMode takes the percent signs as they stand: the
    // name A&B travels as name=A%26B and stays one parameter.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QList<THoujinRecord> HoujinApiSearch::parseResponse(const QByteArray &xml) {
    QXmlStreamReader reader(xml);
    QList<THoujinRecord> records;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        // The first element decides: another root, such as that of an HTML page, ends the loop
        // with sawRoot false and is refused below even when the reader reports no error.
        if (!sawRoot) {
            if (reader.name() != QLatin1String("corporations"))
                break;
            sawRoot = true;
            continue;
        }
        if (reader.name() != QLatin1String("corporation")) {
            reader.skipCurrentElement();
            continue;
        }
        THoujinRecord record;
        // Ends at the closing tag of this corporation, provided each child is consumed whole; a
        // child left half read would let its own end tag stop the loop early.
        while (reader.readNextStartElement()) {
            QString THoujinRecord::*field = fieldOf(reader.name());
            if (!field) {
                reader.skipCurrentElement();
                continue;
            }
            // Nested markup adds its text instead of raising an error; a repeated element
            // overwrites the earlier text.
            record.*field = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        }
        records.append(record);
    }
    // An XML error after several good records still discards them all, so the caller never gets a
    // list cut short by it.
    if (reader.hasError() || !sawRoot)
        throw HoujinSearchError(
            QStringLiteral("法人番号システムの応答を読み取れませんでした") +
            (reader.hasError() ? QStringLiteral("\r\n") + reader.errorString() : QString()));
    return records;
}

QList<THoujinRecord> HoujinApiSearch::search(const QString &name) {
    if (settings_.applicationId.trimmed().isEmpty())
        throw HoujinSearchError(
            QStringLiteral("法人番号システムのアプリケーションIDが設定されていません"));
    const QUrl url = requestUrl(settings_, name);
    // The application id travels in the query: only ever over a verified TLS connection.
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        throw HoujinSearchError(
            QStringLiteral("法人番号システムの接続先が正しくありません(https のみ使用できます)"));

    const CurlHandle curl = NewCurlHandle();
    if (!curl)
        throw HoujinSearchError(QStringLiteral("libcurl を初期化できません"));
    CURL *handle = curl.get();

    const QByteArray urlText = url.toEncoded();
    const QByteArray caFile = QFile::encodeName(settings_.caFile);
    // libcurl writes to body and errorBuffer during the transfer, so both must outlive
    // curl_easy_perform.
    QByteArray body;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    SetVerifiedHttps(handle, urlText, caFile, settings_.connectTimeoutSeconds,
                     settings_.totalTimeoutSeconds);
    // No redirects: the id in the query would follow them to wherever they lead.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Vornex");

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        // libcurl's texts name the host at most, never the query with the id.
        QString detail = QString::fromUtf8(errorBuffer).trimmed();
        if (detail.isEmpty())
            detail = QString::fromUtf8(curl_easy_strerror(result));
        throw HoujinSearchError(QStringLiteral("法人番号システムに接続できませんでした\r\n") +
                                detail);
    }
    // CURLINFO_RESPONSE_CODE is written through a pointer to long; a narrower type would be
    // overrun.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // A redirect such as 302 ends here too, since it is not followed; the body adds at most 200
    // characters of detail.
    if (status != 200)
        throw HoujinSearchError(
            QStringLiteral("法人番号システムが検索を受け付けませんでした(HTTP %1)").arg(status) +
            (body.isEmpty() ? QString() : QStringLiteral("\r\n") + firstLine(body)));
    return parseResponse(body);
}

bool HoujinNoKensaku(HoujinSearch &search, THoujinRecord &result, const QString &name) {
    const QList<THoujinRecord> found = search.search(name);
    // Assigned only after search has returned: when it throws, the caller's result keeps its old
    // content.
    result = found.isEmpty() ? THoujinRecord{} : found.first();
    return !found.isEmpty();
}

} // namespace vornex
