/*
 * Lays a report template out over a dataset and answers finished pages of positioned items. Engine
 * first evaluates the group keys for every row, then walks the groups recursively and prints
 * headers, data bands and footers from top to bottom, opening a page whenever a band does not fit.
 * Expressions call back into the engine, which answers from its current row and scope, so both
 * have to be set before a band is rendered. A band is rendered relative to its own corner and only
 * then placed on a page. Page numbers are filled in when a page is finished and page counts after
 * the last page, each followed by a new fit of the text.
 */
#include "ReportLayout.h"

#include "Formats.h"
#include "TextFit.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <vector>

namespace vornex::reporting {

namespace {

// Page numbers are known only once a band has its page, and page counts only at the end: texts
// carry these placeholders until then.
constexpr QChar kPageToken(0xE000);
// Both are single characters from Unicode's private use area, which has no assigned characters to
// collide with.
constexpr QChar kTotalPagesToken(0xE001);

// Slack for comparing sums of doubles, so that a band which exactly fills the page is not pushed
// to the next one by rounding.
constexpr double kEpsilon = 1e-6;

// An empty text gives no lines at all, not one empty line. The pattern tries CR LF first, so
// "a\r\n\r\nb" gives three lines with an empty one in the middle.
QStringList splitLines(const QString &text) {
    if (text.isEmpty())
        return {};
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return {text};
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    return text.split(breaks);
}

bool isBuiltin(const QString &name, const char *a, const char *b) {
    return name.compare(QLatin1String(a), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// A band before it is placed: positions count from the band's own top left corner. items and
// sources run in parallel, so sources[i] is the template of items[i], and both must be appended to
// together.
struct RenderedBand {
    QList<PageItem> items;
    QList<const ItemTemplate *> sources;
    double height = 0;
};

// A text that still holds placeholders, with what is needed to fit it again.
struct PendingText {
    // Indices instead of pointers, because pages and items are still being appended and may move
    // in memory.
    int page;
    int item;
    const ItemTemplate *source;
};

// One layout run. The template, dataset and resolver are held by reference and must outlive the
// engine, and run() moves the result out, so an engine serves a single run.
class Engine : public EvalContext {
public:
    Engine(const ReportTemplate &t, const DataSet &data, const VariableResolver &variables,
           const QString &name, const LayoutOptions &options)
        : t_(t), data_(data), variables_(variables),
          now_(options.now.isValid() ? options.now : QDateTime::currentDateTime()) {
        out_.name = name;
    }

    PreparedReport run() {
        // The keys must exist before runGroups compares them, and the first page must exist before
        // a band can be placed.
        computeKeys();
        newPage();
        runGroups(0, 0, data_.rowCount());
        if (t_.summary) {
            // The summary sees the last row as its current one and all rows in its aggregates.
            // With an empty dataset the row is -1, and fields answer null.
            currentRow_ = data_.rowCount() - 1;
            scope_ = Scope{0, data_.rowCount(), nullptr};
            printBand(*t_.summary, true, -1, -1);
        }
        // The last page is finished before the totals, since its footer may itself hold a page
        // count.
        finishPage(true);
        finishTotals();
        return std::move(out_);
    }

    // EvalContext
    Value field(const QString &dataset, const QString &fieldName) override {
        if (dataset.compare(kDatasetAlias, Qt::CaseInsensitive) != 0)
            return Value();
        // Row -1 stands for no current row, as in an empty dataset; fields are then null instead
        // of an error.
        if (currentRow_ < 0 || currentRow_ >= data_.rowCount())
            return Value();
        // Column lookups are remembered for the whole run, including the negative answer for a
        // name the dataset does not have.
        auto it = columns_.find(fieldName);
        if (it == columns_.end())
            it = columns_.insert(fieldName, data_.columnIndex(fieldName));
        return *it < 0 ? Value() : data_.value(currentRow_, *it);
    }

    Value name(const QString &n) override {
        // Built-in names are tested first, so the resolver is not asked for them and cannot
        // redefine them.
        if (isBuiltin(n, "Page", "Page#")) {
            // A page band is printed where it is evaluated: its page number is known.
            if (inPageBand_)
                return Value(qint64(page().number));
            // A body band may still move to the next page after it is rendered, so its number has
            // to wait for finishPage.
            return Value(QString(kPageToken));
        }
        // Even a page footer gets the placeholder here, since later pages can still join its
        // numbering.
        if (isBuiltin(n, "TotalPages", "TotalPages#"))
            return Value(QString(kTotalPagesToken));
        if (isBuiltin(n, "Line", "Line#"))
            return Value(qint64(lineNumber_));
        if (n.compare(u"Date", Qt::CaseInsensitive) == 0)
            return Value(now_.date());
        if (n.compare(u"Time", Qt::CaseInsensitive) == 0)
            return Value(now_.time());
        if (!variables_)
            return Value();
        const std::optional<Value> v = variables_(VariableRequest{n, &data_, currentRow_});
        return v ? *v : Value();
    }

    // Evaluates the argument once for each row of the current scope by moving currentRow_ along.
    // Null values are skipped and not counted. With nothing to visit, Count and Sum answer 0,
    // while Min, Max and Avg answer null.
    Value aggregate(AggregateKind kind, const ExpressionNode *argument) override {
        const int saved = currentRow_;
        bool allInt = true;
        std::int64_t intSum = 0;
        double doubleSum = 0;
        int count = 0;
        Value best;
        auto visit = [&](int row) {
            currentRow_ = row;
            // Without an argument each row yields 1, so a bare Count counts the rows.
            const Value v = argument ? evaluateNode(*argument, *this) : Value(qint64(1));
            if (v.isNull())
                return;
            ++count;
            if (kind == AggregateKind::Min || kind == AggregateKind::Max) {
                if (best.isNull()) {
                    best = v;
                } else {
                    const int c = Value::compare(v, best);
                    if ((kind == AggregateKind::Min && c < 0) ||
                        (kind == AggregateKind::Max && c > 0))
                        best = v;
                }
                return;
            }
            if (!isNumeric(v) && v.type() != Value::Type::Text)
                return;
            // Sums stay in 64-bit integers as long as they can, which keeps large amounts exact
            // where a double would round.
            if (allInt && (v.type() == Value::Type::Int || v.type() == Value::Type::Bool)) {
                std::int64_t sum = 0;
                if (!__builtin_add_overflow(intSum, v.toInt64(), &sum)) {
                    intSum = sum;
                    return;
                }
            }
            // For 1, 2 and 0.5 the integer sum 3 is carried over here and the result is 3.5. From
            // then on integers are added in double as well.
            if (allInt) { // a fraction, or a sum beyond 64 bits: carry on in double
                allInt = false;
                doubleSum = double(intSum);
            }
            doubleSum += v.toDouble();
        };
        if (scope_.rows) {
            for (int row : *scope_.rows)
                visit(row);
        } else {
            for (int row = scope_.first; row < scope_.last; ++row)
                visit(row);
        }
        // The band being rendered goes on reading fields of its own row after the aggregate.
        currentRow_ = saved;
        switch (kind) {
        case AggregateKind::Count:
            return Value(qint64(count));
        case AggregateKind::Min:
        case AggregateKind::Max:
            return best;
        case AggregateKind::Sum:
            return allInt ? Value(qint64(intSum)) : Value(doubleSum);
        case AggregateKind::Avg:
            if (count == 0)
                return Value();
            return Value((allInt ? double(intSum) : doubleSum) / count);
        }
        return Value();
    }

private:
    // The rows an aggregate runs over. last is exclusive: first 3 and last 6 cover rows 3, 4 and
    // 5. rows is borrowed and must outlive the scope's use.
    struct Scope {
        int first = 0;
        int last = 0;
        const QList<int> *rows = nullptr; // when set, these rows instead of first..last
    };

    // A group whose header has been printed and whose footer has not; first is inclusive and last
    // exclusive, as in Scope.
    struct ActiveGroup {
        int level;
        int first;
        int last;
    };

    // Evaluates every group key for every row up front, indexed as keys_[level][row], so that
    // runGroups can look ahead for the end of a group without moving the current row.
    void computeKeys() {
        keys_.resize(t_.groups.size());
        for (int level = 0; level < t_.groups.size(); ++level) {
            keys_[level].reserve(data_.rowCount());
            for (int row = 0; row < data_.rowCount(); ++row) {
                currentRow_ = row;
                // An aggregate inside a key sees just its own row, because the groups are not
                // known yet.
                scope_ = Scope{row, row + 1, nullptr};
                keys_[level].push_back(t_.groups[level].key->evaluate(*this));
            }
        }
        // Back to the first row, which the bands printed by the first newPage read their fields
        // from.
        currentRow_ = data_.rowCount() > 0 ? 0 : -1;
    }

    ReportPage &page() { return out_.pages.last(); }

    // The lowest position body bands may reach. A page height of 297 with a bottom margin of 10
    // and a footer of 15 gives 272. The footer's room is kept free on every page, whether or not
    // the footer prints there.
    double bodyBottom() const {
        return t_.page.size.height() - t_.page.margins.bottom() -
               (t_.pageFooter ? t_.pageFooter->height : 0);
    }

    // A new page; `newSegment` starts a new page numbering with it.
    void newPage(bool newSegment = false) {
        // The old page must be finished before the new one is appended, because page() means the
        // last page.
        if (!out_.pages.isEmpty())
            finishPage(false);
        if (newSegment)
            ++segment_;
        ReportPage p;
        p.size = t_.page.size;
        p.landscape = t_.page.landscape;
        // Counts on from the page before when that belongs to the same segment, otherwise starts
        // at 1. After pages of segments 0, 0 and 1, another page of segment 1 gets number 2.
        p.number = (!pageSegments_.empty() && pageSegments_.back() == segment_)
                       ? out_.pages.last().number + 1
                       : 1;
        out_.pages.append(p);
        pageSegments_.push_back(segment_);
        cursorY_ = t_.page.margins.top();
        // Body-less until a body band lands here. printBand breaks only pages that have a body, so
        // the headers printed below cannot call newPage again.
        pageHasBody_ = false;
        rowsOnPage_.clear();
        // A snapshot of what earlier pages printed, which the page header's aggregates use for
        // amounts carried forward.
        rowsBeforePage_ = placedRows_;

        const bool first = out_.pages.size() == 1;
        // newPage can run in the middle of a band's placement, so the row and scope of the
        // interrupted caller are put back.
        const int savedRow = currentRow_;
        const Scope savedScope = scope_;
        inPageBand_ = true;
        if (first && t_.title) {
            currentRow_ = data_.rowCount() > 0 ? 0 : -1;
            scope_ = Scope{0, data_.rowCount(), nullptr};
            printBand(*t_.title, false, -1, -1);
            currentRow_ = savedRow;
        }
        if (t_.pageHeader && (!first || t_.pageHeader->onFirstPage)) {
            // On the first page the list is empty, so a sum in the page header is 0 there. Fields
            // still read the row that is about to print.
            scope_ = Scope{0, 0, &rowsBeforePage_};
            printBand(*t_.pageHeader, false, -1, -1);
        }
        inPageBand_ = false;
        // Open groups repeat their headers from the outermost inwards, each with aggregates over
        // its whole group. They are printed as non-body bands, so a page holding only these still
        // counts as fresh.
        for (const ActiveGroup &g : active_) {
            const GroupTemplate &group = t_.groups[g.level];
            if (!group.repeatHeader || !group.header)
                continue;
            scope_ = Scope{g.first, g.last, nullptr};
            printBand(*group.header, false, g.level, -1);
        }
        scope_ = savedScope;
    }

    void finishPage(bool last) {
        inPageBand_ = true;
        // The print-if is evaluated against this page's rows, the same scope the footer itself is
        // rendered with.
        if (t_.pageFooter && (!last || t_.pageFooter->onLastPage) &&
            (!t_.pageFooter->printIf || isTrue(evaluateWithPageScope(*t_.pageFooter->printIf)))) {
            const Scope savedScope = scope_;
            scope_ = Scope{0, 0, &rowsOnPage_};
            RenderedBand band = render(*t_.pageFooter);
            scope_ = savedScope;
            // A footer cannot grow beyond the room that bodyBottom keeps for it.
            band.height = std::min(band.height, t_.pageFooter->height);
            // The footer sits at the bottom of the page however far the body reached; put() places
            // a band at cursorY_.
            cursorY_ = t_.page.size.height() - t_.page.margins.bottom() - t_.pageFooter->height;
            put(band, BandKind::PageFooter, -1, -1);
        }
        inPageBand_ = false;
        // Page numbers are final now.
        const int index = int(out_.pages.size()) - 1;
        const QString number = QString::number(page().number);
        // Runs over all items after the footer is placed. Texts of page bands got their number
        // directly, so the placeholders left are those of body bands and repeated group headers.
        for (int i = 0; i < page().items.size(); ++i) {
            PageItem &item = page().items[i];
            if (item.kind == PageItem::Kind::Text && item.text.contains(kPageToken)) {
                item.text.replace(kPageToken, number);
                refit(item, sourceOf(index, i));
            }
        }
    }

    Value evaluateWithPageScope(const Expression &e) {
        const Scope savedScope = scope_;
        scope_ = Scope{0, 0, &rowsOnPage_};
        const Value v = e.evaluate(*this);
        scope_ = savedScope;
        return v;
    }

    // A page count covers the pages of one numbering segment: segments 0, 0, 1, 1, 1 give the
    // totals 2, 2, 3, 3, 3. It needs the final segment of every page, so it can run only after the
    // last finishPage.
    void finishTotals() {
        std::vector<int> counts(segment_ + 1, 0);
        for (int s : pageSegments_)
            ++counts[s];
        for (int p = 0; p < out_.pages.size(); ++p)
            out_.pages[p].total = counts[pageSegments_[p]];
        for (const PendingText &pending : pendingTotals_) {
            PageItem &item = out_.pages[pending.page].items[pending.item];
            item.text.replace(kTotalPagesToken, QString::number(out_.pages[pending.page].total));
            refit(item, pending.source);
        }
    }

    // The key holds the page index in its upper 32 bits and the item index in the lower ones,
    // exactly as put() builds it.
    const ItemTemplate *sourceOf(int pageIndex, int item) const {
        auto it = sources_.find(qint64(pageIndex) << 32 | item);
        return it == sources_.end() ? nullptr : *it;
    }

    // Breaks a text into lines again once a placeholder has been replaced. The box stays as it was
    // placed, since the bands below it already have their positions; only lines, font size and
    // line height change.
    void refit(PageItem &item, const ItemTemplate *source) {
        if (!source || !(source->wordWrap || source->shrinkToFit || source->canGrow)) {
            item.lines = splitLines(item.text);
            return;
        }
        const double padV = item.padding / 2;
        const FittedText fit =
            fitText(item.text, item.fontFamily, source->font.size, item.bold, item.italic,
                    item.rect.width() - 2 * item.padding, item.rect.height() - 2 * padV,
                    source->wordWrap, source->shrinkToFit, source->lineSpacing);
        item.lines = fit.lines;
        item.fontSize = fit.points;
        item.lineHeight = fit.lineHeight;
    }

    // Prints the rows from first up to but not including last, grouped by this level and the ones
    // inside it. Past the last level it prints the rows themselves, numbering lines from 1 in each
    // innermost group. A template without groups gets there at once.
    void runGroups(int level, int first, int last) {
        if (level == t_.groups.size()) {
            lineNumber_ = 0;
            for (int row = first; row < last; ++row)
                printRow(row);
            return;
        }
        const GroupTemplate &group = t_.groups[level];
        int start = first;
        while (start < last) {
            int end = start + 1;
            // Only neighbouring rows with equal keys form a group: keys A, A, B, A make three
            // groups, so the dataset has to arrive in group order. The search stops at last, so an
            // inner group never runs past its outer one.
            while (end < last && Value::compare(keys_[level][end], keys_[level][start]) == 0)
                ++end;
            // Without the check for a body, the first group would leave an empty page in front of
            // it.
            if ((group.newPage || group.resetPageNumbers) && pageHasBody_) {
                newPage(group.resetPageNumbers);
            } else if (group.resetPageNumbers) {
                // Only the first page can still be without body here: it opens the group's
                // numbering, and its page header was printed as page 1 either way.
                ++segment_;
                pageSegments_.back() = segment_;
                page().number = 1;
            }
            currentRow_ = start;
            // The header reads fields of the group's first row but aggregates over the whole
            // group, so it can show a group total before the rows are printed.
            scope_ = Scope{start, end, nullptr};
            if (group.header)
                printBand(*group.header, true, level, -1);
            // Pushed only after the header has printed. If the header itself opens a new page,
            // newPage must not repeat it there as well.
            active_.push_back(ActiveGroup{level, start, end});
            runGroups(level + 1, start, end);
            // The inner levels have moved both the row and the scope, so they are set again: the
            // footer reads the group's last row and aggregates over the whole group.
            currentRow_ = end - 1;
            scope_ = Scope{start, end, nullptr};
            if (group.footer)
                printBand(*group.footer, true, level, -1);
            // Popped after the footer, so a footer that moves to a new page still gets the
            // repeated header above it.
            active_.pop_back();
            start = end;
        }
    }

    void printRow(int row) {
        currentRow_ = row;
        ++lineNumber_;
        // Aggregates in a data band cover the innermost open group, or the whole dataset when
        // there are no groups.
        scope_ = active_.empty() ? Scope{0, data_.rowCount(), nullptr}
                                 : Scope{active_.back().first, active_.back().last, nullptr};
        bool counted = false;
        for (const BandTemplate &band : t_.dataBands) {
            // A row with several data bands is counted once, with its first band that prints. It
            // is added after printing, so a row that moved to a new page counts there and not
            // among the rows carried forward to it.
            if (printBand(band, true, -1, row) && !counted) {
                placedRows_.append(row);
                rowsOnPage_.append(row);
                counted = true;
            }
        }
    }

    // Renders and places a band unless its print-if says no; answers whether it printed.
    bool printBand(const BandTemplate &band, bool body, int level, int row) {
        if (band.printIf && !isTrue(band.printIf->evaluate(*this)))
            return false;
        // Rendering comes before the page check because texts may grow, and only the rendered
        // height tells whether the band fits.
        RenderedBand rendered = render(band);
        // At position 260 a band of height 20 would end at 280, beyond a bottom of 272, so it
        // moves on. On a page without body it stays, since a fresh page would offer no more room.
        if (cursorY_ + rendered.height > bodyBottom() + kEpsilon && pageHasBody_)
            newPage();
        // A band taller than the room left on a fresh page is cut there.
        rendered.height = std::min(rendered.height, std::max(0.0, bodyBottom() - cursorY_));
        put(rendered, band.kind, level, row);
        if (body)
            pageHasBody_ = true;
        return true;
    }

    // Moves a rendered band to the cursor, appends its items to the last page and advances the
    // cursor. The items of a band are stored in one run, which firstItem and itemCount describe
    // and the exports rely on.
    void put(const RenderedBand &band, BandKind kind, int level, int row) {
        ReportPage &p = page();
        const int pageIndex = int(out_.pages.size()) - 1;
        PlacedBand placed;
        placed.kind = kind;
        placed.groupLevel = level;
        placed.row = row;
        placed.top = cursorY_;
        placed.height = band.height;
        placed.firstItem = int(p.items.size());
        placed.itemCount = int(band.items.size());
        const QPointF offset(t_.page.margins.left(), cursorY_);
        for (int i = 0; i < band.items.size(); ++i) {
            PageItem item = band.items[i];
            item.rect.translate(offset);
            item.segment.translate(offset);
            const int index = int(p.items.size());
            if (item.kind == PageItem::Kind::Text) {
                // Remembers the templates of texts with placeholders, as finishPage and
                // finishTotals need them for the new fit. A text with both kinds is entered in
                // both places.
                if (item.text.contains(kPageToken))
                    sources_.insert(qint64(pageIndex) << 32 | index, band.sources[i]);
                if (item.text.contains(kTotalPagesToken))
                    pendingTotals_.append(PendingText{pageIndex, index, band.sources[i]});
            }
            p.items.append(std::move(item));
        }
        p.bands.append(placed);
        cursorY_ += band.height;
    }

    RenderedBand render(const BandTemplate &band) {
        RenderedBand out;
        // The template's height is the minimum; growing texts can only raise it.
        out.height = band.height;
        for (const ItemTemplate &source : band.items) {
            // An invisible item is left out of both lists, which keeps them parallel, and it
            // cannot make the band grow.
            if (source.visible && !isTrue(source.visible->evaluate(*this)))
                continue;
            PageItem item;
            item.name = source.name;
            item.rect = source.rect;
            item.segment = source.segment;
            item.penWidth = source.penWidth;
            item.penStyle = source.penStyle;
            item.penColor = source.penColor;
            item.fill = source.fill;
            switch (source.kind) {
            case ItemTemplate::Kind::Text:
                item.kind = PageItem::Kind::Text;
                renderText(source, item, out);
                break;
            case ItemTemplate::Kind::Line:
                item.kind = PageItem::Kind::Line;
                break;
            case ItemTemplate::Kind::Box:
                item.kind = PageItem::Kind::Box;
                break;
            case ItemTemplate::Kind::Image:
                item.kind = PageItem::Kind::Image;
                item.image = source.image;
                item.keepAspect = source.keepAspect;
                break;
            }
            out.items.append(std::move(item));
            out.sources.append(&source);
        }
        // Items marked stretch reach down to the bottom of a band that grew.
        if (out.height > band.height + kEpsilon) {
            for (int i = 0; i < out.items.size(); ++i) {
                const ItemTemplate &source = *out.sources[i];
                if (!source.stretch)
                    continue;
                PageItem &item = out.items[i];
                if (item.kind == PageItem::Kind::Line) {
                    // In a band that grew from 10 to 16, a horizontal line at 10 moves down to 16
                    // as a whole, while a vertical line from 0 to 10 has only its lower end moved
                    // and then runs from 0 to 16.
                    if (std::abs(item.segment.y1() - band.height) < kEpsilon &&
                        std::abs(item.segment.y2() - band.height) < kEpsilon) {
                        item.segment.setLine(item.segment.x1(), out.height, item.segment.x2(),
                                             out.height);
                    } else if (item.segment.y2() >= item.segment.y1()) {
                        item.segment.setP2(QPointF(item.segment.x2(),
                                                   item.segment.y2() + out.height - band.height));
                    } else {
                        item.segment.setP1(QPointF(item.segment.x1(),
                                                   item.segment.y1() + out.height - band.height));
                    }
                } else {
                    // The bottom edge moves by the band's growth: with a growth of 6, a box ending
                    // at 8 ends at 14.
                    item.rect.setBottom(item.rect.bottom() + out.height - band.height);
                }
            }
        }
        return out;
    }

    // Builds the text from literals and formatted expression values, copies the style and works
    // out the lines. A text that neither wraps, shrinks nor grows is just split at its line
    // breaks; the others go through fitText, and a growing one may enlarge both its own box and
    // the band.
    void renderText(const ItemTemplate &source, PageItem &item, RenderedBand &band) {
        QString text;
        for (const TextTemplate::Part &part : source.text.parts()) {
            if (part.expression)
                text += formatValue(part.expression->evaluate(*this), source.format);
            else
                text += part.literal;
        }
        item.text = text;
        item.fontFamily = source.font.family;
        item.fontSize = source.font.size;
        item.bold = source.font.bold;
        item.italic = source.font.italic;
        item.hAlign = source.hAlign;
        item.vAlign = source.vAlign;
        item.padding = source.padding;
        item.color = source.color;
        item.frameSides = source.frameSides;
        item.frameWidth = source.frameWidth;

        if (!(source.wordWrap || source.shrinkToFit || source.canGrow)) {
            item.lines = splitLines(text);
            // Measured once per template item, as such a text keeps the font of its template on
            // every row.
            auto it = lineHeights_.find(&source);
            if (it == lineHeights_.end()) {
                const QFont font =
                    reportFont(item.fontFamily, item.fontSize, item.bold, item.italic);
                it = lineHeights_.insert(&source, lineHeight(font) * source.lineSpacing);
            }
            item.lineHeight = *it;
            return;
        }
        // Measure with a stand-in for page numbers that are not known yet.
        QString measured = text;
        // Only the measuring uses the three digits; item.text keeps its placeholders, and the
        // lines holding "999" are replaced by refit.
        measured.replace(kPageToken, QStringLiteral("999"));
        measured.replace(kTotalPagesToken, QStringLiteral("999"));
        const double padV = source.padding / 2;
        // A growing text is fitted without a height limit, and its box follows the result below.
        const double innerHeight =
            source.canGrow ? std::numeric_limits<double>::max() : source.rect.height() - 2 * padV;
        const FittedText fit =
            fitText(measured, item.fontFamily, item.fontSize, item.bold, item.italic,
                    source.rect.width() - 2 * source.padding, innerHeight, source.wordWrap,
                    source.shrinkToFit, source.lineSpacing);
        item.lines = fit.lines;
        item.fontSize = fit.points;
        item.lineHeight = fit.lineHeight;
        if (source.canGrow) {
            // A fitted height of 18 with a padding of 2 needs 18 + 2 * 1 = 20. In a box of height
            // 12 at top 3 that raises the band to at least 23. The maximum lets the item reaching
            // lowest decide when several grow.
            const double needed = fit.height + 2 * padV;
            if (needed > source.rect.height()) {
                item.rect.setHeight(needed);
                band.height = std::max(band.height, source.rect.top() + needed);
            }
        }
    }

    const ReportTemplate &t_;
    const DataSet &data_;
    const VariableResolver &variables_;
    QDateTime now_;
    PreparedReport out_;

    // Where the next band goes, measured from the top edge of the page and not from the margin.
    double cursorY_ = 0;
    bool pageHasBody_ = false;
    bool inPageBand_ = false; // rendering the title, a page header or a page footer
    int currentRow_ = -1;
    int lineNumber_ = 0;
    // Shared by all expression evaluation: whoever changes it for one band sets or restores it
    // before the next.
    Scope scope_;
    std::vector<ActiveGroup> active_;
    std::vector<std::vector<Value>> keys_;
    QHash<QString, int> columns_;
    QHash<const ItemTemplate *, double> lineHeights_;

    QList<int> placedRows_;     // rows whose data band printed, in order
    QList<int> rowsBeforePage_; // placedRows_ when the page began
    // Rows counted on the current page only, emptied by newPage; the page footer's aggregates run
    // over them.
    QList<int> rowsOnPage_;

    // Grows in step with out_.pages, one entry per page, so both take the same index.
    std::vector<int> pageSegments_; // per page: its numbering segment
    int segment_ = 0;
    QHash<qint64, const ItemTemplate *> sources_; // (page, item) of texts with a page number
    QList<PendingText> pendingTotals_;
};

} // namespace

PreparedReport layoutReport(const ReportTemplate &report, const DataSet &data,
                            const VariableResolver &variables, const QString &name,
                            const LayoutOptions &options) {
    Engine engine(report, data, variables, name, options);
    return engine.run();
}

// One default page and no items, so that code showing or writing a report without a template still
// has a page to work on.
PreparedReport emptyReport(const QString &name) {
    PreparedReport report;
    report.name = name;
    report.pages.append(ReportPage{});
    return report;
}

} // namespace vornex::reporting
