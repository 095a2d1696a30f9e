#include "kdeglobals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// A kdeglobals in one configuration folder: absent, a plain file with its
// text, or a FIFO that no one writes to.
struct File {
    enum Kind { Absent, Plain, Fifo } kind = Absent;
    QByteArray text;
};

File Kdeglobals(const QByteArray& text)
{
    return { File::Plain, text };
}

const File Absent;
const File Fifo { File::Fifo, {} };

void Put(const QString& folder, const File& file)
{
    QDir().mkpath(folder);
    const QString path = folder + "/kdeglobals";
    if (file.kind == File::Fifo)
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (file.kind != File::Plain)
        return;
    QFile plain(path);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write(file.text);
}

} // namespace

Q_DECLARE_METATYPE(File)

class TestKdeglobals : public QObject {
    Q_OBJECT

private slots:
    void factor_data();
    void factor();
    void folders();
};

// Each row gives the user's file and the system's, the most important first,
// and the factor read.
void TestKdeglobals::factor_data()
{
    QTest::addColumn<File>("user");
    QTest::addColumn<QList<File>>("system");
    QTest::addColumn<std::optional<QString>>("factor");
    const std::optional<QString> none;

    QTest::newRow("none") << Absent << QList<File> {} << none;
    QTest::newRow("the user's") << Kdeglobals("[KDE]\nAnimationDurationFactor=0\n")
                                << QList<File> {} << std::optional<QString>("0");
    QTest::newRow("the user's over the system's")
        << Kdeglobals("[KDE]\nAnimationDurationFactor=0.5\n")
        << QList { Kdeglobals("[KDE]\nAnimationDurationFactor=0\n") }
        << std::optional<QString>("0.5");
    QTest::newRow("the system's where the user's lacks the key")
        << Kdeglobals("[KDE]\nSingleClick=false\n")
        << QList { Kdeglobals("[KDE]\nAnimationDurationFactor=0\n") }
        << std::optional<QString>("0");
    QTest::newRow("the first system folder over the next")
        << Absent
        << QList { Kdeglobals("[KDE]\nAnimationDurationFactor=0.25\n"),
               Kdeglobals("[KDE]\nAnimationDurationFactor=0\n") }
        << std::optional<QString>("0.25");
    QTest::newRow("another group's key")
        << Kdeglobals("[General]\nAnimationDurationFactor=0\n[KDE]\nSingleClick=false\n")
        << QList<File> {} << none;
    QTest::newRow("a group of the same start")
        << Kdeglobals("[KDE Action Restrictions]\nAnimationDurationFactor=0\n") << QList<File> {}
        << none;
    QTest::newRow("the last line of the group")
        << Kdeglobals("[KDE]\nAnimationDurationFactor=1\nAnimationDurationFactor=0\n")
        << QList<File> {} << std::optional<QString>("0");
    QTest::newRow("spaces, comments and no last newline")
        << Kdeglobals("# Plasma\n[General]\nx=1\n\n  [KDE]  \n  AnimationDurationFactor = 0 ")
        << QList<File> {} << std::optional<QString>("0");
    QTest::newRow("the text as it is, for the key table to judge")
        << Kdeglobals("[KDE]\nAnimationDurationFactor=Instant\n") << QList<File> {}
        << std::optional<QString>("Instant");
    QTest::newRow("a FIFO in the user's place is passed by")
        << Fifo << QList { Kdeglobals("[KDE]\nAnimationDurationFactor=0\n") }
        << std::optional<QString>("0");
}

void TestKdeglobals::factor()
{
    QFETCH(File, user);
    QFETCH(QList<File>, system);
    QFETCH(std::optional<QString>, factor);

    const QTemporaryDir root;
    TConfigFolders folders { root.filePath("user"), {} };
    Put(folders.user, user);
    for (qsizetype i = 0; i < system.size(); ++i) {
        folders.system << root.filePath(QString("system%1").arg(i));
        Put(folders.system.back(), system[i]);
    }
    QCOMPARE(PlasmaAnimationFactor(folders), factor);
}

// The folders the environment names, as the XDG rules read them.
void TestKdeglobals::folders()
{
    qputenv("HOME", "/home/someone");
    qputenv("XDG_CONFIG_HOME", "/config/user");
    qputenv("XDG_CONFIG_DIRS", "/config/one:relative:/config/two");
    TConfigFolders folders = ConfigFolders();
    QCOMPARE(folders.user, "/config/user");
    QCOMPARE(folders.system, QStringList({ "/config/one", "/config/two" }));

    qputenv("XDG_CONFIG_HOME", "relative");
    qunsetenv("XDG_CONFIG_DIRS");
    folders = ConfigFolders();
    QCOMPARE(folders.user, "/home/someone/.config");
    QCOMPARE(folders.system, QStringList({ "/etc/xdg" }));
}

QTEST_GUILESS_MAIN(TestKdeglobals)

#include "test_kdeglobals.moc"
