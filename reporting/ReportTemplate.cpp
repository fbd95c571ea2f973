/*
 * Turns the XML of a report template into a ReportTemplate, checking it strictly and reporting
 * mistakes as a TemplateError with the file name and, where known, the line. ReportTemplate::load
 * reads the file and hands its bytes to ReportTemplate::parse, which runs one Parser over them.
 * The Parser reads forward once with a single stream reader: run() takes the root element, then
 * one parse function per element descends into the bands, groups and items. These functions share
 * the reader's position, so each must leave it on the end tag of its own element before the caller
 * asks for the next child. The root's font is kept as the default for the text items.
 */
#include "ReportTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <cmath>

namespace vornex::reporting {

// A line of 0 or less means that the mistake has no place in the text, such as a file that cannot
// be opened, and gives the message without a line number.
TemplateError::TemplateError(const QString &fileName, int line, const QString &detail)
    : VornexError(
          line > 0
              ? QStringLiteral("帳票テンプレート %1 の %2 行目に誤りがあります。\n%3")
                    .arg(fileName)
                    .arg(line)
                    .arg(detail)
              : QStringLiteral("帳票テンプレート %1 に誤りがあります。\n%2").arg(fileName, detail)),
      fileName_(fileName), line_(line), detail_(detail) {}

namespace {

// A named sheet in portrait, in millimetres, width before height.
struct PaperSize {
    const char *name;
    double width;
    double height;
};

// Names are in upper case because parsePage upper-cases the attribute before it compares. B4 and
// B5 are the JIS sizes, which are larger than the ISO ones. The error text in parsePage lists
// these names too, so a new entry has to be added there as well.
constexpr PaperSize kPaperSizes[] = {
    {"A3", 297, 420}, {"A4", 210, 297},         {"A5", 148, 210},        {"B4", 257, 364},
    {"B5", 182, 257}, {"LETTER", 215.9, 279.4}, {"LEGAL", 215.9, 355.6},
};

// Recursive descent over one QXmlStreamReader. The reader cannot go back, so a Parser serves for
// one run().
class Parser {
public:
    // The file name is not opened here: it appears in error messages, and its folder is where
    // relative image paths start.
    Parser(const QByteArray &content, const QString &fileName)
        : xml_(content), fileName_(fileName), baseDir_(QFileInfo(fileName).absoluteDir()) {}

    // Skips whatever stands before the root element, reads the root's attributes, then hands each
    // child to its parse function until nextChild() meets the root's end tag. The children may
    // come in any order, except that the checks on groups and data bands depend on what has been
    // read before.
    ReportTemplate run() {
        ReportTemplate t;
        t.fileName = fileName_;
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isStartElement())
                break;
        }
        // Malformed XML also ends the loop above, so it is reported first; otherwise it would show
        // up as a missing root element.
        checkXml();
        if (!xml_.isStartElement())
            fail(0, QStringLiteral("<report> 要素がありません"));
        if (xml_.name() != u"report")
            fail(line(),
                 QStringLiteral("最初の要素は <report> でなければなりません（<%1> があります）")
                     .arg(xml_.name()));
        {
            Attributes a(this);
            t.name = a.text("name");
            // The built-in default family goes through fontFamily() as well, so an alias would
            // work there too.
            t.font.family = fontFamily(a.text("font", t.font.family));
            t.font.size = a.positive("size", t.font.size);
            t.font.bold = a.boolean("bold", false);
            a.finish();
        }
        // Must be set before the children are read, because parseText() starts each text item from
        // this font.
        font_ = t.font;
        // The page has default values and so cannot show whether it was already given; the single
        // bands are optionals and can.
        bool pageSeen = false;
        while (nextChild()) {
            // A view into the reader's own data, valid until the reader moves on. It is compared
            // before a parse function is called and not used afterwards.
            const QStringView n = xml_.name();
            if (n == u"page") {
                if (pageSeen)
                    fail(line(), QStringLiteral("<page> が二つあります"));
                pageSeen = true;
                t.page = parsePage();
            } else if (n == u"title") {
                single(t.title, BandKind::ReportTitle);
            } else if (n == u"page-header") {
                single(t.pageHeader, BandKind::PageHeader);
            } else if (n == u"page-footer") {
                single(t.pageFooter, BandKind::PageFooter);
            } else if (n == u"summary") {
                single(t.summary, BandKind::Summary);
            } else if (n == u"group") {
                // Both lists are filled by nested groups too, so this refuses a second outermost
                // group as well as a group that follows ungrouped data.
                if (!t.groups.isEmpty() || !t.dataBands.isEmpty())
                    fail(line(), QStringLiteral("<group> は報告の直下に一つだけ置けます（入れ子は "
                                                "<group> の中に書きます）"));
                parseGroup(t);
            } else if (n == u"data") {
                // Several data bands may stand directly under the root as long as there is no
                // group; they keep their order in the file.
                if (!t.groups.isEmpty())
                    fail(line(), QStringLiteral("<group> があるときは <data> を一番内側の "
                                                "<group> の中に書きます"));
                t.dataBands << parseBand(BandKind::Data);
            } else {
                unknownElement();
            }
        }
        checkXml();
        return t;
    }

    // Being [[noreturn]] lets functions such as boolean() and choice() end in a call to it without
    // returning a value.
    [[noreturn]] void fail(int lineNumber, const QString &detail) const {
        throw TemplateError(fileName_, lineNumber, detail);
    }
    // The line the reader has reached, so it has to be asked for before reading on if it is to
    // describe the current element.
    int line() const { return int(xml_.lineNumber()); }

private:
    // Reads the attributes of the current element; finish() rejects any it did not ask for.
    class Attributes {
    public:
        // Must be built while the reader stands on the start tag. The attributes, line and element
        // name are copied, so errors can still be reported correctly after the reader has moved.
        explicit Attributes(Parser *p)
            : p_(p), attrs_(p->xml_.attributes()), line_(p->line()),
              element_(p->xml_.name().toString()) {}

        // Does not count as asking for the attribute: finish() still rejects it unless one of the
        // reading functions is called for it.
        bool has(const char *name) const { return attrs_.hasAttribute(QLatin1String(name)); }
        // Gives the value untrimmed and marks the name as known, which is what finish() checks. An
        // attribute that is present but empty gives an empty string, not the default.
        QString text(const char *name, const QString &def = QString()) {
            used_.insert(QLatin1String(name));
            return has(name) ? attrs_.value(QLatin1String(name)).toString() : def;
        }
        // Leaves the default unchecked. The text is read in the C locale, so a decimal point is
        // needed: "1.5" is accepted and "1,5" is an error.
        double number(const char *name, double def) {
            if (!has(name)) {
                used_.insert(QLatin1String(name));
                return def;
            }
            const QString raw = text(name).trimmed();
            bool ok = false;
            double v = raw.toDouble(&ok);
            if (!ok || !std::isfinite(v))
                p_->fail(line_, QStringLiteral("<%1> の %2=\"%3\" は数値ではありません")
                                    .arg(element_, QLatin1String(name), raw));
            return v;
        }
        // Rejects values below zero. Zero passes, which matters because the default runs through
        // the same test and several callers, such as a band's height, use 0 as theirs.
        double positive(const char *name, double def) {
            const double v = number(name, def);
            if (v < 0)
                p_->fail(line_, QStringLiteral("<%1> の %2 は正の数でなければなりません")
                                    .arg(element_, QLatin1String(name)));
            return v;
        }
        // Accepts true, yes and 1 or false, no and 0, in upper or lower case and with blanks
        // around them. An empty value is an error, not false.
        bool boolean(const char *name, bool def) {
            if (!has(name)) {
                used_.insert(QLatin1String(name));
                return def;
            }
            const QString raw = text(name).trimmed().toLower();
            if (raw == u"true" || raw == u"yes" || raw == u"1")
                return true;
            if (raw == u"false" || raw == u"no" || raw == u"0")
                return false;
            p_->fail(line_, QStringLiteral("<%1> の %2=\"%3\" は true か false で書きます")
                                .arg(element_, QLatin1String(name), raw));
        }
        // The word "none" gives an invalid QColor, the same value that callers pass as the default
        // for "no fill". Text that is not a colour is an error, so an invalid result means "none"
        // or such a default, not a misspelling.
        QColor color(const char *name, const QColor &def) {
            if (!has(name)) {
                used_.insert(QLatin1String(name));
                return def;
            }
            const QString raw = text(name).trimmed();
            if (raw.compare(u"none", Qt::CaseInsensitive) == 0)
                return QColor();
            const QColor c = QColor::fromString(raw);
            if (!c.isValid())
                p_->fail(line_, QStringLiteral("<%1> の %2=\"%3\" は色ではありません")
                                    .arg(element_, QLatin1String(name), raw));
            return c;
        }
        // Null when the attribute is absent, so callers that cannot do without one, like
        // parseGroup(), must test has() first.
        std::shared_ptr<const Expression> expression(const char *name) {
            if (!has(name)) {
                used_.insert(QLatin1String(name));
                return nullptr;
            }
            QString raw = text(name).trimmed();
            // Written with or without the square brackets of a text.
            if (raw.startsWith(u'[') && raw.endsWith(u']'))
                raw = raw.mid(1, raw.size() - 2);
            // An ExpressionError knows nothing of the template, so it is turned into a
            // TemplateError naming the element, the attribute and the line.
            try {
                return Expression::parse(raw);
            } catch (const ExpressionError &e) {
                p_->fail(line_, QStringLiteral("<%1> の %2=\"%3\": %4")
                                    .arg(element_, QLatin1String(name), raw, e.message()));
            }
        }
        // Looks the value up in a list of keyword and result pairs. The value is lower-cased
        // first, so the keywords must be written in lower case. The list also supplies the allowed
        // words for the error message, so the two cannot drift apart.
        template <typename E>
        E choice(const char *name, E def, std::initializer_list<std::pair<const char *, E>> map) {
            if (!has(name)) {
                used_.insert(QLatin1String(name));
                return def;
            }
            const QString raw = text(name).trimmed().toLower();
            QStringList allowed;
            for (const auto &[key, value] : map) {
                if (raw == QLatin1String(key))
                    return value;
                allowed << QLatin1String(key);
            }
            p_->fail(line_, QStringLiteral("<%1> の %2=\"%3\" は %4 のどれかで書きます")
                                .arg(element_, QLatin1String(name), raw, allowed.join(u", ")));
        }
        // To be called after the last attribute has been read, since a name not yet asked for
        // counts as unknown. This turns a misspelt attribute into an error instead of silently
        // using the default.
        void finish() {
            for (const QXmlStreamAttribute &a : attrs_) {
                if (!used_.contains(a.name().toString()))
                    p_->fail(
                        line_,
                        QStringLiteral("<%1> に属性 \"%2\" はありません").arg(element_, a.name()));
            }
        }
        int line() const { return line_; }

    private:
        // Not owned; the Parser has to outlive this object.
        Parser *p_;
        QXmlStreamAttributes attrs_;
        int line_;
        QString element_;
        QSet<QString> used_;
    };

    // The reader does not throw: on malformed input it stops and keeps the error, so this must be
    // called wherever a loop ended because the reader was at its end.
    void checkXml() const {
        if (xml_.hasError())
            fail(line(),
                 QStringLiteral("XML の形式が正しくありません（%1）").arg(xml_.errorString()));
    }

    // Moves to the next child element of the current element; false at its end tag. Text
    // between elements must be blank.
    bool nextChild() {
        // Comments and blank text fall through and the loop reads on. The end tag seen here is
        // taken for that of the current element, which holds only if the previous child was read
        // up to its own end tag.
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isStartElement())
                return true;
            if (xml_.isEndElement())
                return false;
            if (xml_.isCharacters() && !xml_.isWhitespace()) {
                // The reader stands at the end of the text: count back to its last word.
                const QString text = xml_.text().toString();
                int trailing = 0;
                for (int i = int(text.size()) - 1; i >= 0 && text.at(i).isSpace(); --i)
                    trailing += text.at(i) == u'\n';
                fail(line() - trailing,
                     QStringLiteral("ここに文字 \"%1\" は書けません").arg(text.trimmed()));
            }
        }
        checkXml();
        return false;
    }

    [[noreturn]] void unknownElement() const {
        fail(line(), QStringLiteral("ここに <%1> は書けません").arg(xml_.name()));
    }

    // Maps the short names, English or Japanese, to the report fonts. Other names are passed on
    // trimmed, without testing that such a font exists.
    static QString fontFamily(const QString &name) {
        const QString n = name.trimmed();
        if (n.compare(u"gothic", Qt::CaseInsensitive) == 0 || n == u"ゴシック")
            return QStringLiteral("IPAexGothic");
        if (n.compare(u"mincho", Qt::CaseInsensitive) == 0 || n == u"明朝")
            return QStringLiteral("IPAexMincho");
        return n;
    }

    // Builds the size in steps: the named sheet, then an explicit width or height in its place,
    // then the turn to landscape, and last the margins, which belong to the sheet as turned.
    PageSetup parsePage() {
        Attributes a(this);
        PageSetup page;
        const QString sizeName = a.text("size", QStringLiteral("A4")).trimmed().toUpper();
        bool known = false;
        for (const PaperSize &p : kPaperSizes) {
            if (sizeName == QLatin1String(p.name)) {
                page.size = QSizeF(p.width, p.height);
                known = true;
            }
        }
        if (!known)
            fail(a.line(), QStringLiteral("用紙 \"%1\" はありません（A3, A4, A5, B4, B5, Letter, "
                                          "Legal）")
                               .arg(sizeName));
        // Either side may be given alone; the other then stays that of the named size, A4 if none
        // is named.
        page.size.setWidth(a.positive("width", page.size.width()));
        page.size.setHeight(a.positive("height", page.size.height()));
        page.landscape = a.choice("orientation", false,
                                  {std::pair{"portrait", false}, std::pair{"landscape", true}});
        // Comes after the overrides, so an explicit width and height are swapped too. A4 goes from
        // 210 x 297 to 297 x 210, and a width of 100 with a height of 50 becomes 50 x 100.
        if (page.landscape)
            page.size.transpose();
        // One value for the four sides, which each side's own attribute can override.
        const double all = a.positive("margin", 10);
        page.margins = QMarginsF(a.positive("margin-left", all), a.positive("margin-top", all),
                                 a.positive("margin-right", all), a.positive("margin-bottom", all));
        a.finish();
        // Equality is refused as well, because some printable area must remain: margins of 105 on
        // both sides of a portrait A4 add up to its 210 and fail.
        if (page.size.width() <= page.margins.left() + page.margins.right() ||
            page.size.height() <= page.margins.top() + page.margins.bottom())
            fail(a.line(), QStringLiteral("余白が用紙より大きくなっています"));
        if (page.size.width() < 20 || page.size.height() < 20 || page.size.width() > 2000 ||
            page.size.height() > 2000)
            fail(a.line(), QStringLiteral("用紙の大きさは 20mm から 2000mm までです"));
        skipToEnd();
        return page;
    }

    // Ends an element that has no children.
    void skipToEnd() {
        // Moves the reader to the element's end tag, as the caller's nextChild() needs. Text
        // inside the element is refused by nextChild() itself.
        if (nextChild())
            unknownElement();
    }

    // Fills a band that may occur once. The test comes before parsing, while the reader still
    // stands on the second start tag, so the message has the right name and line.
    void single(std::optional<BandTemplate> &slot, BandKind kind) {
        if (slot)
            fail(line(), QStringLiteral("<%1> が二つあります").arg(xml_.name()));
        slot = parseBand(kind);
    }

    // Reads a band of any kind with its items, which keep their order in the file. On return the
    // reader stands on the band's end tag.
    BandTemplate parseBand(BandKind kind) {
        BandTemplate band;
        band.kind = kind;
        band.line = line();
        {
            Attributes a(this);
            band.height = a.positive("height", 0);
            band.printIf = a.expression("print-if");
            // These two attributes are asked for just on the kind of band they apply to, so
            // finish() rejects them on the others.
            if (kind == BandKind::PageHeader)
                band.onFirstPage = a.boolean("on-first-page", true);
            if (kind == BandKind::PageFooter)
                band.onLastPage = a.boolean("on-last-page", true);
            a.finish();
        }
        if (band.height > 1000)
            fail(band.line, QStringLiteral("帯の高さが大きすぎます"));
        while (nextChild()) {
            const QStringView n = xml_.name();
            if (n == u"text")
                band.items << parseText();
            else if (n == u"line")
                band.items << parseLine();
            else if (n == u"box")
                band.items << parseBox();
            else if (n == u"image")
                band.items << parseImage();
            else
                unknownElement();
        }
        return band;
    }

    // Nested groups are stored flat in t.groups, outermost first, and the data bands go to
    // t.dataBands whatever the depth. For three nested groups the list holds the outer one at 0,
    // the middle one at 1 and the inner one at 2.
    void parseGroup(ReportTemplate &t) {
        GroupTemplate g;
        g.line = line();
        {
            Attributes a(this);
            g.name = a.text("name");
            // Checked here because expression() would answer null for a missing attribute, leaving
            // the group without a key.
            if (!a.has("by"))
                fail(g.line, QStringLiteral("<group> に by（まとめる項目）がありません"));
            g.key = a.expression("by");
            g.newPage = a.boolean("new-page", false);
            g.repeatHeader = a.boolean("repeat-header", false);
            g.resetPageNumbers = a.boolean("reset-page-numbers", false);
            a.finish();
        }
        // The position is kept rather than a reference: the recursive call below appends to the
        // same list, which may move its elements. Appending before the children are read is what
        // puts the outer group first.
        const int index = int(t.groups.size());
        t.groups << g;
        // Set once this group holds another group. From then on it may take neither a second group
        // nor data bands, so the groups form a single chain with the data in the innermost one.
        bool inner = false;
        while (nextChild()) {
            const QStringView n = xml_.name();
            if (n == u"header") {
                if (t.groups[index].header)
                    fail(line(), QStringLiteral("<header> が二つあります"));
                t.groups[index].header = parseBand(BandKind::GroupHeader);
            } else if (n == u"footer") {
                if (t.groups[index].footer)
                    fail(line(), QStringLiteral("<footer> が二つあります"));
                t.groups[index].footer = parseBand(BandKind::GroupFooter);
            } else if (n == u"group") {
                if (inner || !t.dataBands.isEmpty())
                    fail(line(),
                         QStringLiteral("<group> の中には <group> 一つか <data> を書きます"));
                inner = true;
                parseGroup(t);
            } else if (n == u"data") {
                if (inner)
                    fail(line(),
                         QStringLiteral("<group> の中には <group> 一つか <data> を書きます"));
                t.dataBands << parseBand(BandKind::Data);
            } else {
                unknownElement();
            }
        }
    }

    // The attributes shared by text, box and image items. Left and top may be negative, while
    // width and height may not. The caller still has to call finish() after reading its own
    // attributes.
    void commonBox(Attributes &a, ItemTemplate &item) {
        item.name = a.text("name");
        item.rect = QRectF(a.number("left", 0), a.number("top", 0), a.positive("width", 0),
                           a.positive("height", 0));
        item.visible = a.expression("visible");
    }

    ItemTemplate parseText() {
        ItemTemplate item;
        item.kind = ItemTemplate::Kind::Text;
        item.line = line();
        // Family, size and bold start from the root's font and are replaced below where the
        // element has its own. Italic does not inherit and is off unless asked for.
        item.font = font_;
        {
            Attributes a(this);
            commonBox(a, item);
            item.font.family = fontFamily(a.text("font", item.font.family));
            item.font.size = a.positive("size", item.font.size);
            // Also tests the inherited size, so a root size out of range is reported at the first
            // text item that uses it.
            if (item.font.size < 1 || item.font.size > 200)
                fail(item.line, QStringLiteral("文字の大きさは 1 から 200 ポイントまでです"));
            item.font.bold = a.boolean("bold", item.font.bold);
            item.font.italic = a.boolean("italic", false);
            item.hAlign =
                a.choice("align", HAlign::Left,
                         {std::pair{"left", HAlign::Left}, std::pair{"center", HAlign::Center},
                          std::pair{"right", HAlign::Right}});
            item.vAlign =
                a.choice("valign", VAlign::Center,
                         {std::pair{"top", VAlign::Top}, std::pair{"center", VAlign::Center},
                          std::pair{"bottom", VAlign::Bottom}});
            item.wordWrap = a.boolean("wrap", false);
            item.shrinkToFit = a.boolean("shrink", false);
            item.canGrow = a.boolean("grow", false);
            item.stretch = a.boolean("stretch", false);
            item.format = a.text("format");
            item.padding = a.positive("padding", item.padding);
            item.lineSpacing = a.positive("line-spacing", 1.0);
            if (item.lineSpacing < 0.5 || item.lineSpacing > 5)
                fail(item.line, QStringLiteral("line-spacing は 0.5 から 5 までです"));
            item.color = a.color("color", Qt::black);
            item.fill = a.color("fill", QColor());
            item.frameSides = frameSides(a.text("frame", QStringLiteral("none")), item.line);
            item.frameWidth = a.positive("frame-width", item.frameWidth);
            item.penColor = a.color("frame-color", Qt::black);
            a.finish();
        }
        // Taken before the content is read, because readElementText() moves the reader to the end
        // tag.
        const int startLine = line();
        // A child element inside a text makes the reader raise an error, which checkXml() then
        // reports.
        const QString content = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        checkXml();
        try {
            item.text = TextTemplate::parse(content);
        } catch (const ExpressionError &e) {
            const int lineInText = int(content.left(e.position()).count(u'\n'));
            fail(startLine + lineInText, QStringLiteral("式 \"%1\": %2").arg(content, e.message()));
        }
        return item;
    }

    // Combines the listed sides into bit flags; words are separated by blanks or commas, in any
    // case. "left, top" gives FrameLeft | FrameTop, and an empty text gives 0. "none" adds nothing
    // and does not clear sides named beside it.
    int frameSides(const QString &text, int lineNumber) const {
        int sides = 0;
        const QStringList parts =
            text.toLower().split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
        for (const QString &p : parts) {
            if (p == u"all")
                sides |= FrameAll;
            else if (p == u"none")
                continue;
            else if (p == u"left")
                sides |= FrameLeft;
            else if (p == u"top")
                sides |= FrameTop;
            else if (p == u"right")
                sides |= FrameRight;
            else if (p == u"bottom")
                sides |= FrameBottom;
            else
                fail(lineNumber, QStringLiteral("frame=\"%1\" は all, none, left, top, right, "
                                                "bottom の組み合わせで書きます")
                                     .arg(text));
        }
        return sides;
    }

    // Shared by lines and boxes, so that both take the same words; solid is the default.
    Qt::PenStyle penStyle(Attributes &a) {
        return a.choice("style", Qt::SolidLine,
                        {std::pair{"solid", Qt::SolidLine}, std::pair{"dash", Qt::DashLine},
                         std::pair{"dot", Qt::DotLine}});
    }

    // A line has two end points instead of a rectangle, so it does not use commonBox(). The points
    // may lie in any direction from each other and have negative coordinates.
    ItemTemplate parseLine() {
        ItemTemplate item;
        item.kind = ItemTemplate::Kind::Line;
        item.line = line();
        {
            Attributes a(this);
            item.name = a.text("name");
            item.segment =
                QLineF(a.number("x1", 0), a.number("y1", 0), a.number("x2", 0), a.number("y2", 0));
            // Here "width" is the thickness of the pen. On a box that name is already the size of
            // the rectangle, so the pen's attribute is called "line-width" there.
            item.penWidth = a.positive("width", item.penWidth);
            item.penStyle = penStyle(a);
            item.penColor = a.color("color", Qt::black);
            item.stretch = a.boolean("stretch", false);
            item.visible = a.expression("visible");
            a.finish();
        }
        skipToEnd();
        return item;
    }

    ItemTemplate parseBox() {
        ItemTemplate item;
        item.kind = ItemTemplate::Kind::Box;
        item.line = line();
        {
            Attributes a(this);
            commonBox(a, item);
            item.penWidth = a.positive("line-width", item.penWidth);
            item.penStyle = penStyle(a);
            item.penColor = a.color("color", Qt::black);
            item.fill = a.color("fill", QColor());
            item.stretch = a.boolean("stretch", false);
            a.finish();
        }
        skipToEnd();
        return item;
    }

    // Loads the picture while the template is parsed, so the item carries the image itself and not
    // its path.
    ItemTemplate parseImage() {
        ItemTemplate item;
        item.kind = ItemTemplate::Kind::Image;
        item.line = line();
        QString src;
        {
            Attributes a(this);
            commonBox(a, item);
            src = a.text("src");
            item.keepAspect = a.boolean("keep-aspect", true);
            a.finish();
        }
        // A missing or empty source is a mistake in the template and stops it, unlike a named file
        // that cannot be read.
        if (src.isEmpty())
            fail(item.line, QStringLiteral("<image> に src（画像ファイル）がありません"));
        // An image that cannot be read leaves its place empty: a missing logo must not stop
        // the invoices from printing.
        item.image = QImage(baseDir_.filePath(src));
        skipToEnd();
        return item;
    }

    QXmlStreamReader xml_;
    QString fileName_;
    QDir baseDir_;
    // The root element's font, set by run() before any band is read.
    FontSpec font_;
};

} // namespace

// Throws TemplateError without a line number when the file cannot be opened or is larger than 16
// MiB. The size is tested before the content is read into memory.
ReportTemplate ReportTemplate::load(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TemplateError(fileName, 0,
                            QStringLiteral("ファイルを読めません（%1）").arg(file.errorString()));
    // Templates are small; a huge file is not one.
    if (file.size() > 16 * 1024 * 1024)
        throw TemplateError(fileName, 0, QStringLiteral("ファイルが大きすぎます"));
    return parse(file.readAll(), fileName);
}

// Works on content already in memory. The file name is not read from, but it still matters for the
// error messages and as the base for relative image paths.
ReportTemplate ReportTemplate::parse(const QByteArray &content, const QString &fileName) {
    Parser parser(content, fileName);
    return parser.run();
}

} // namespace vornex::reporting
