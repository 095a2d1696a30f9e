#include <QImage>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

// The About window alternates the two sample pictures at random up to ten
// times a second. Read here with Qt's own decoder, as they are kept in the
// repository.

namespace {

// Backgrounds whose luminance differs by more than this share of the brighter
// one would flash at every change.
constexpr double MostLuminanceDifference = 0.10;
// The least contrast of a graphic against what is next to it that people with
// low vision or without colour vision can make out.
constexpr double LeastMarkContrast = 3.0;

QImage Sample(const char* name)
{
    return QImage(QStringLiteral(SAMPLE_PICTURES "/") + name).convertToFormat(QImage::Format_RGB32);
}

double Linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance as the web's accessibility guidelines define it.
double Luminance(QRgb colour)
{
    return 0.2126 * Linear(qRed(colour)) + 0.7152 * Linear(qGreen(colour))
        + 0.0722 * Linear(qBlue(colour));
}

double Contrast(QRgb a, QRgb b)
{
    const auto [darker, lighter] = std::minmax({ Luminance(a), Luminance(b) });
    return (lighter + 0.05) / (darker + 0.05);
}

// The colour most of the picture has.
QRgb Background(const QImage& image)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
    })->first;
}

// The pixels that are not the background, in groups that touch.
std::vector<std::vector<QPoint>> Marks(const QImage& image, QRgb background)
{
    std::vector<std::vector<QPoint>> marks;
    std::vector<bool> seen(std::size_t(image.width()) * image.height());
    const auto index = [&](QPoint p) { return std::size_t(p.y()) * image.width() + p.x(); };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (seen[index({ x, y })] || image.pixel(x, y) == background)
                continue;
            std::vector<QPoint> mark;
            std::vector<QPoint> todo { { x, y } };
            seen[index({ x, y })] = true;
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                mark.push_back(p);
                for (const QPoint step :
                    { QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1) }) {
                    const QPoint next = p + step;
                    if (image.rect().contains(next) && !seen[index(next)]
                        && image.pixel(next) != background) {
                        seen[index(next)] = true;
                        todo.push_back(next);
                    }
                }
            }
            marks.push_back(std::move(mark));
        }
    return marks;
}

} // namespace

class TestSamplePictures : public QObject {
    Q_OBJECT

private slots:
    void backgroundsDifferInHueNotInLuminance();
    void marksTellThemApart_data();
    void marksTellThemApart();
};

void TestSamplePictures::backgroundsDifferInHueNotInLuminance()
{
    const QImage first = Sample("pic1.bmp");
    const QImage second = Sample("pic2.bmp");
    QVERIFY(!first.isNull() && !second.isNull());
    QCOMPARE(first.size(), QSize(193, 105));
    QCOMPARE(second.size(), QSize(193, 105));
    const QRgb one = Background(first);
    const QRgb other = Background(second);
    QVERIFY(one != other);
    const auto [darker, lighter] = std::minmax({ Luminance(one), Luminance(other) });
    QVERIFY2(lighter - darker <= MostLuminanceDifference * lighter,
        qPrintable(QString("luminance %1 against %2").arg(darker).arg(lighter)));
}

void TestSamplePictures::marksTellThemApart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("marks");
    QTest::newRow("pic1.bmp") << "pic1.bmp" << 1;
    QTest::newRow("pic2.bmp") << "pic2.bmp" << 2;
}

// Told apart by the number of their marks, which stand out from the background
// by brightness, so that neither colour vision nor the background's hue is needed.
void TestSamplePictures::marksTellThemApart()
{
    QFETCH(QString, name);
    QFETCH(int, marks);
    const QImage image = Sample(qPrintable(name));
    QVERIFY(!image.isNull());
    const QRgb background = Background(image);
    const auto found = Marks(image, background);
    QCOMPARE(int(found.size()), marks);
    for (const auto& mark : found) {
        QVERIFY(mark.size() > 500);
        for (const QPoint& p : mark)
            QVERIFY2(Contrast(image.pixel(p), background) >= LeastMarkContrast,
                qPrintable(QString("contrast %1 at %2, %3")
                               .arg(Contrast(image.pixel(p), background))
                               .arg(p.x())
                               .arg(p.y())));
    }
}

QTEST_APPLESS_MAIN(TestSamplePictures)

#include "test_sample_pictures.moc"
