#pragma once

// The corporate-number search of the company settings: given a company name, the corporations
// of the National Tax Agency's corporate-number register (法人番号システム Web-API) whose names
// contain it. The settings page works against the interface HoujinSearch; the program uses the
// Web-API client HoujinApiSearch, tests a search of their own.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <stdexcept>

namespace vornex {

// One corporation as the register publishes it, every field as text in the register's order.
// An empty SequenceNumber means "no corporation".
struct THoujinRecord {
    QString SequenceNumber;
    QString CorporateNumber;
    QString Process;
    QString Correct;
    QString UpdateDate;
    QString ChangeDate;
    QString Name;
    QString NameImageId;
    QString Kind;
    QString PrefectureName;
    QString CityName;
    QString StreetNumber;
    QString AddressImageId;
    QString PrefectureCode;
    QString CityCode;
    QString PostCode;
    QString AddressOutside;
    QString AddressOutsideImageId;
    QString CloseDate;
    QString CloseCause;
    QString SuccessorCorporateNumber;
    QString ChangeCause;
    QString AssignmentDate;
    QString Latest;
    QString EnName;
    QString EnPrefectureName;
    QString EnCityName;
    QString EnAddressOutside;
    QString Furigana;
    QString Hihyoji;

    friend bool operator==(const THoujinRecord &, const THoujinRecord &) = default;
};

// A search that could not be made or answered. The message is Japanese text for ShowError and
// never contains the application id.
class HoujinSearchError : public std::runtime_error {
public:
    explicit HoujinSearchError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

class HoujinSearch {
public:
    virtual ~HoujinSearch() = default;
    // The corporations whose names contain `name`, in the register's order; empty when there
    // is none. Raises HoujinSearchError when the search cannot be made or its answer not read.
    virtual QList<THoujinRecord> search(const QString &name) = 0;
};

// The search endpoint of version 4 of the Web-API.
inline const QString kHoujinApiEndpoint =
    QStringLiteral("https://api.houjin-bangou.nta.go.jp/4/name");

struct HoujinApiSettings {
    // Must be an https URL: the client refuses anything else.
    QString endpoint = kHoujinApiEndpoint;
    // The application id the tax agency issued to the user of the program (a setting of the
    // installation). Sent only to the endpoint; never logged, never in an error text.
    QString applicationId;
    // PEM file of the certificates to trust instead of the system's trust store; empty: the
    // system's store. The server's certificate and host name are verified in either case.
    QString caFile;
    int connectTimeoutSeconds = 10;
    int totalTimeoutSeconds = 30;
};

// The Web-API client: one HTTPS GET per search (XML answer in UTF-8, partial match on the
// name), blocking the calling thread for at most totalTimeoutSeconds. Only the first page of a
// divided answer is read.
class HoujinApiSearch final : public HoujinSearch {
public:
    explicit HoujinApiSearch(HoujinApiSettings settings) : settings_(std::move(settings)) {}

    // Raises HoujinSearchError for a missing application id, an endpoint that is not https, a
    // connection or certificate failure, an HTTP status other than 200 and an answer that is
    // not the register's XML.
    QList<THoujinRecord> search(const QString &name) override;

    // endpoint?id=<application id>&name=<name, UTF-8 percent-encoded>&type=12&mode=2; every
    // character outside the unreserved set is encoded, so "&", "=", "+" and "#" in a name stay
    // part of the name.
    static QUrl requestUrl(const HoujinApiSettings &settings, const QString &name);

    // The corporations of an answer (<corporations><corporation>...); fields missing from an
    // element stay empty, unknown elements are skipped. Raises HoujinSearchError for text that
    // is not well-formed XML or has no <corporations> root.
    static QList<THoujinRecord> parseResponse(const QByteArray &xml);

private:
    HoujinApiSettings settings_;
};

// The search as the settings page calls it: `result` becomes the first corporation found, or
// an empty record when there is none; answers whether one was found. Errors of the search
// reach the caller.
bool HoujinNoKensaku(HoujinSearch &search, THoujinRecord &result, const QString &name);

} // namespace vornex
