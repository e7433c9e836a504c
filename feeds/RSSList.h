#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/DefaultsRecord.h"
#include "platform/DefaultsStore.h"

class LogbookWriter;
class RSSReader;

// The user's feed list: one RSSReader per stored feed, in table order, persisted under
// RSSSiteAddresses. Owns its readers. Lives on the main thread; readerList(), readerCount(),
// validSiteCount(), count() and readerAtIndex() may also be called from the display thread.
// Readers are handed out shared: one that an edit, a move or a dropped temporary list takes out
// of the list lives on until the last thread reading it lets go.
//
// A temporary one-reader list (set by a start timer) replaces the feed list for every reader
// while it is set; it is never stored, and the feed list stays as it was underneath.
class RSSList : public QObject {
    Q_OBJECT

public:
    // Defaults keys.
    static inline const QString SiteAddressesKey = QStringLiteral("RSSSiteAddresses");
    static inline const QString RowHeightKey = QStringLiteral("RSSRowHeight");
    static inline const QString FontSizeKey = QStringLiteral("RSSFontSize");
    static inline const QString ColumnWidthsKey = QStringLiteral("RSSListColumnWidths");
    // Keys of one entry of RSSSiteAddresses, in their stored order.
    static inline const QString ValidateKey = QStringLiteral("RSSValidate");
    static inline const QString AddressKey = QStringLiteral("RSSAddressString");
    static inline const QString NameKey = QStringLiteral("RSSNameString");
    static inline const QString FormatKey = QStringLiteral("RSSFormat");

    using ReaderList = QList<std::shared_ptr<RSSReader>>;

    enum AddressMode : int { EditMode = 0, AddMode = 1 };

    // What the feed list asks of the application controller: structural changes stop the
    // display thread while they run and restart it afterwards.
    class Control {
    public:
        virtual ~Control() = default;
        // Must be true whenever the display thread runs, also between two messages and while it
        // re-reads the feeds: the list must not change its rows under a pass.
        virtual bool isDisplaying() const = 0;
        virtual void stopDispRSS() = 0;
        virtual void startDispRSS() = 0;
    };

    // Registers the defaults of the feed list's keys in store (harmless when repeated).
    explicit RSSList(DefaultsStore& store = DefaultsStore::standard(), QObject* parent = nullptr);
    ~RSSList() override;
    RSSList(const RSSList&) = delete;
    RSSList& operator=(const RSSList&) = delete;

    static void registerDefaults(DefaultsStore& store);
    // The four feeds of a first start.
    static QStringList builtInAddresses();
    // One stored entry for a reader: RSSValidate, RSSAddressString, then RSSNameString and
    // RSSFormat, ending at the first missing value (a reader without a name has two keys).
    static DefaultsRecord entryForReader(const RSSReader& reader);

    // Partners, not owned; either may be null. Set once at wiring, before any reader exists.
    void setControl(Control* control) { m_control = control; }
    Control* control() const { return m_control; }
    void setMessageList(LogbookWriter* msgList) { m_msgList = msgList; }
    LogbookWriter* messageList() const { return m_msgList; }

    // Start-up: makes the font from RSSFontSize and rebuilds the feed list (createReaders).
    void awakeFromNibx();

    // A snapshot of the temporary list when set (writing "readerList: List is tempReader" to the
    // system log), else of the feed list; later changes of the list leave it as it is.
    ReaderList readerList() const;
    int readerCount() const;
    int validSiteCount() const;

    // What the table shows (the same list as readerList), without the log line; for views that
    // ask on every redraw. readerAtIndex answers null outside 0..count()-1; shownReaders is the
    // snapshot of all rows.
    int count() const;
    std::shared_ptr<RSSReader> readerAtIndex(int index) const;
    ReaderList shownReaders() const;

    // The feed list itself, whether or not a temporary list is set.
    int feedCount() const;
    std::shared_ptr<RSSReader> feedAtIndex(int index) const;

    bool hasTempReader() const;
    void setTempReader(const QString& address);
    void delTempReader();

    // Rebuilds the feed list from RSSSiteAddresses; saves once at the end when a reader had to
    // learn its name or format from the web.
    void createReaders();
    // Mode 0 replaces the reader at index (nothing when index is not a row), mode 1 inserts at
    // index or appends when index is not a row. While a temporary list is set, an edit works on
    // the row the table shows (the temporary reader) and an add goes to the end of the feed list.
    // The caller saves (renewRSSList).
    void createReaderWithAddress(const QString& address, int index, int mode);
    // Drops the reader at from above row to: it ends at to when moving up, at to - 1 moving down.
    // Works on what the table shows. The caller saves (renewRSSList).
    void moveRSSReaderFromIndex(int from, int to);
    // Takes the reader at index out of the feed list; false, with a log line, for an index that
    // is not a row and while a temporary list is shown (its one row is a timer's, not a stored
    // feed). The caller saves (renewRSSList).
    bool removeRSSReaderAtIndex(int index);
    // Appends one reader per address to the feed list, in order, stopping the display once for
    // all of them (an import). The caller saves (renewRSSList).
    void appendReadersWithAddresses(const QStringList& addresses);
    // Writes the feed list (never the temporary list) to RSSSiteAddresses; the store saves it.
    void saveSiteAddresses();

    // Asks the views to redraw every row (listChanged is for structure).
    void renewTableView();
    void renewRSSList();

    // Table settings.
    QFont font() const { return m_rssFont; }
    void setFont(const QFont& font);  // stores its point size under RSSFontSize
    double rowHeight() const;
    void setRowHeight(double height);  // _setRowHeight:
    // RSSListColumnWidths in column order; empty when none are stored.
    QList<double> columnWidths() const;
    void setColumnWidths(const QList<double>& widths);

signals:
    // Rows were added, removed, replaced or reordered, or the temporary list came or went.
    void listChanged();
    // The readers' values (status, date, name, switch) may have changed.
    void tableRenewed();
    // createReaders is about to create the reader for address (the progress field).
    void readerCreating(const QString& address);
    // RSSSiteAddresses was written.
    void siteAddressesSaved();

private:
    std::shared_ptr<RSSReader> newReader(const QString& address) const;
    const std::vector<std::shared_ptr<RSSReader>>& shownLocked() const;
    bool stopDisplay();
    void restartDisplay(bool wasStopped);

    DefaultsStore& m_store;
    Control* m_control = nullptr;
    LogbookWriter* m_msgList = nullptr;

    mutable std::mutex m_mutex;  // guards the two reader lists
    std::vector<std::shared_ptr<RSSReader>> m_readerList;
    std::vector<std::shared_ptr<RSSReader>> m_tempReader;  // empty or one reader

    QFont m_rssFont;
    bool m_isReaderChanged = false;
};
