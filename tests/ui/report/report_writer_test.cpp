/*
 * Renders roast reports to PDF and checks them through the PDF's own text. Each test builds a
 * BatchReport and passes it with ReportOptions to ReportWriter::write. write_and_read then runs
 * the pdftoppm, pdfinfo and pdftotext tools on the file to get a PNG artifact, the page info and
 * the collapsed text. The unit test compares that text with the figures converted into Celsius and
 * kilograms or Fahrenheit and pounds, and the page info with a single page of the chosen paper.
 * Further tests cover a batch with no curve or events, an unwritable path, how report_page_size
 * picks paper, and how batch_report_from_rows reads stored database rows.
 */
#include "report/batch_report.h"
#include "report/report_settings.h"
#include "report/report_writer.h"
#include "services/translator.h"
#include "support/temp_dir.h"

#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

namespace quelvane::ui {
namespace {

// A ten-minute roast: charge at 200 °C, turning point at 1:00, dry end at 4:00, first crack at
// 8:00 (196 °C), drop at 10:00 (210 °C); 1200 g in, 1020 g out.
BatchReport fixture_batch()
{
    // Every field the report prints gets a distinct value, so a missing or swapped field shows up
    // in the text checks. Weights are in grams, as the expected "1.200 kg" for 1200 shows.
    BatchReport batch;
    batch.id = QStringLiteral("b-2026-0042");
    batch.name = QStringLiteral("Kenya AA #42");
    batch.bean = QStringLiteral("Kenya <b>Nyeri</b> AA");  // shown as typed, never as markup
    batch.profile = QStringLiteral("Bright washed");
    batch.roaster = QStringLiteral("Shop roaster 15 kg");
    batch.operator_name = QStringLiteral("Mina");
    batch.roast_level = QStringLiteral("Light");
    batch.notes = QStringLiteral("Fast drying; crack was loud and even.");
    batch.start_time = QStringLiteral("2026-12-16T09:30:00.000Z");
    batch.charge_weight = 1200;
    batch.drop_weight = 1020;
    // 301 samples, one every 2 s from 0 to 600 inclusive.
    for (int t = 0; t <= 600; t += 2) {
        DataPoint point;
        point.timestamp = t;
        // BT falls linearly from 200 to 90 over the first minute (t = 30 gives 145). It then rises
        // along a 0.8 power curve from 90 to exactly 210 at t = 600, so the curve meets the
        // charge, turning point and drop events. ET climbs from 230 to 260.
        point.bt = t < 60 ? 200 - 110 * t / 60.0 : 90 + 120 * std::pow((t - 60) / 540.0, 0.8);
        point.et = 230 + t / 20.0;
        point.power = 70;
        batch.points.push_back(point);
    }
    // Each entry pairs an event type with its time in seconds and its BT. First crack at 480 s and
    // drop at 600 s give the expected 2:00 of development and a 120 / 600 = 20.0 % ratio.
    const std::pair<EventType, std::pair<double, double>> events[] = {
        {EventType::charge, {0, 200}}, {EventType::tp, {60, 90}},     {EventType::dry_end, {240, 150}},
        {EventType::fc_start, {480, 196}}, {EventType::drop, {600, 210}},
    };
    // Every event gets the same fourth argument, 240, and false as its last argument.
    for (const auto &[type, at] : events)
        batch.events.add(make_event(type, at.first, at.second, 240, false));
    return batch;
}

// Reports and their PNGs go to QUELVANE_ARTIFACT_DIR when it is set, else to the compiled-in
// QUELVANE_TEST_ARTIFACTS. mkpath runs on each call and also succeeds when the folder exists; the
// files stay after the test ends.
QString artifact_dir()
{
    const QString dir = qEnvironmentVariable("QUELVANE_ARTIFACT_DIR", QStringLiteral(QUELVANE_TEST_ARTIFACTS));
    QDir().mkpath(dir);
    return dir;
}

// Answers the program's standard output as UTF-8. It answers an empty string when the program does
// not finish within 30 s, which includes one that cannot start, or when it exits non-zero. An
// empty answer makes the callers' contains checks fail.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// Writes the report, keeps a PNG of it as a test artifact and answers its text, blanks collapsed.
QString write_and_read(const BatchReport &batch, const ReportOptions &options, const QString &name, QString *info = nullptr)
{
    const Translator translator;
    // The PDF is named after the case, so each case's PDF and PNG sit side by side in the artifact
    // folder.
    const QString pdf = artifact_dir() + QLatin1Char('/') + name + QStringLiteral(".pdf");
    // write answers an error message, or nothing on success. A failure is recorded but reading
    // goes on, so the text checks below still report what is missing.
    const auto failure = ReportWriter(translator, options).write(batch, pdf);
    EXPECT_FALSE(failure.has_value()) << qUtf8Printable(failure.value_or(QString()));
    // With -singlefile the first page is written to <name>.png without a page suffix. The outcome
    // is not checked, since the PNG is only kept for inspection.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"),
                                     QStringLiteral("-singlefile"), pdf, artifact_dir() + QLatin1Char('/') + name});
    if (info)
        *info = run(QStringLiteral("pdfinfo"), {pdf});
    // "-" sends the text to standard output. simplified() turns line breaks and runs of blanks
    // into single spaces, so phrases that wrap in the PDF still match.
    return run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).simplified();
}

TEST(ReportWriter, AReportReadsItsFiguresInTheDisplayUnitsOnOnePage)
{
    // One case per unit system. Expected strings are the fixture's figures converted: 196 °C is
    // 196 × 9/5 + 32 = 384.8 °F, 1200 g is 2.65 lb and the 180 g loss is 0.40 lb, while the loss
    // percentage stays 15.0 %. page_line is how pdfinfo names the paper.
    struct UnitCase
    {
        const char *name;
        TemperatureUnit temperature;
        const char *weight_unit;
        QPageSize::PageSizeId page;
        QStringList expected;
        const char *page_line;
    };
    const UnitCase cases[] = {
        {"report-celsius-kg", TemperatureUnit::celsius, "kg", QPageSize::A4,
         {QStringLiteral("200.0 °C"), QStringLiteral("196.0 °C"), QStringLiteral("210.0 °C"), QStringLiteral("1.200 kg"),
          QStringLiteral("1.020 kg"), QStringLiteral("0.180 kg (15.0 %)"), QStringLiteral("temperatures in °C")},
         "(A4)"},
        {"report-fahrenheit-lb", TemperatureUnit::fahrenheit, "lb", QPageSize::Letter,
         {QStringLiteral("392.0 °F"), QStringLiteral("384.8 °F"), QStringLiteral("410.0 °F"), QStringLiteral("2.65 lb"),
          QStringLiteral("2.25 lb"), QStringLiteral("0.40 lb (15.0 %)"), QStringLiteral("temperatures in °F")},
         "(letter)"},
    };
    for (const UnitCase &c : cases) {
        SCOPED_TRACE(c.name);
        ReportOptions options;
        options.temperature_unit = c.temperature;
        options.weight_unit = QString::fromLatin1(c.weight_unit);
        options.page_size = c.page;
        QString info;
        const QString text = write_and_read(fixture_batch(), options, QString::fromLatin1(c.name), &info);
        for (const QString &expected : c.expected)
            EXPECT_TRUE(text.contains(expected)) << qUtf8Printable(expected) << "\n" << qUtf8Printable(text);
        // Times from charge: first crack, roasting and development time, development ratio.
        for (const char *figure : {"8:00", "10:00", "2:00", "20.0 %", "Kenya AA #42", "Kenya <b>Nyeri</b> AA",
                                   "Bright washed", "Shop roaster 15 kg", "Mina", "Light", "crack was loud"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(figure))) << figure << "\n" << qUtf8Printable(text);
        // Matching the newline after the count rules out counts such as 10 or 12.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << qUtf8Printable(info);
        EXPECT_TRUE(info.contains(QString::fromLatin1(c.page_line))) << qUtf8Printable(info);
    }
}

// Even with no points and no events, the writer must produce a titled page that explains what is
// absent instead of failing.
TEST(ReportWriter, ABatchWithoutCurveOrEventsGetsAPageThatSaysWhatIsMissing)
{
    BatchReport batch;
    batch.id = QStringLiteral("b-empty");
    const QString text = write_and_read(batch, ReportOptions{}, QStringLiteral("report-empty"));
    EXPECT_TRUE(text.contains(QStringLiteral("No curve was recorded for this batch"))) << qUtf8Printable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("No roast events were marked"))) << qUtf8Printable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Roast report"))) << qUtf8Printable(text);

    // Events without a curve: the figures stay, only the chart is missing.
    BatchReport events_only = fixture_batch();
    // Clearing only the points keeps the fixture's events, so event figures such as the
    // first-crack temperature must still print.
    events_only.points.clear();
    const QString second = write_and_read(events_only, ReportOptions{}, QStringLiteral("report-no-curve"));
    EXPECT_TRUE(second.contains(QStringLiteral("No curve was recorded"))) << qUtf8Printable(second);
    EXPECT_TRUE(second.contains(QStringLiteral("196.0 °C"))) << qUtf8Printable(second);
}

TEST(ReportWriter, AFileThatCannotBeWrittenIsAnError)
{
    const Translator translator;
    // A path under a folder that does not exist cannot be opened, and the returned message must
    // name that path.
    const auto failure = ReportWriter(translator, ReportOptions{}).write(fixture_batch(), QStringLiteral("/nonexistent-dir/r.pdf"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("/nonexistent-dir/r.pdf"))) << qUtf8Printable(*failure);
}

TEST(ReportPage, TheSettingWinsOverTheSystemsPaper)
{
    struct PageCase
    {
        const char *setting;
        std::optional<int> paper_width;
        bool us_measurement;
        QPageSize::PageSizeId expected;
    };
    // With an empty or "auto" setting, a known width decides even against the measurement flag
    // (216 gives Letter, 210 gives A4). Only without a width does the flag decide. A named
    // setting, in either spelling shown, beats both.
    const PageCase cases[] = {
        {"", 216, false, QPageSize::Letter},      {"", 210, true, QPageSize::A4},
        {"", std::nullopt, true, QPageSize::Letter}, {"", std::nullopt, false, QPageSize::A4},
        {"a4", 216, true, QPageSize::A4},         {"Letter", 210, false, QPageSize::Letter},
        {"auto", 216, false, QPageSize::Letter},
    };
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(report_page_size(QString::fromLatin1(c.setting), c.paper_width, c.us_measurement), c.expected);
    }
    // The C library names a paper for every locale, the C locale included (A4).
    const auto width = system_paper_width_mm();
    ASSERT_TRUE(width.has_value());
    EXPECT_TRUE(*width == 210 || *width == 216) << *width;
}

TEST(BatchReport, ReadsTheStoredRowsAndSkipsWhatCannotBeDrawn)
{
    // Mirrors a stored session row: a null bean_name, a zero charge_weight, and the curve as JSON
    // text. The second curve row lacks BT and is cut short.
    const Json session = {{"id", "b-1"},
                          {"name", "Batch 1"},
                          {"bean_name", nullptr},
                          {"product_name", "House blend"},
                          {"charge_weight", 0},
                          {"drop_weight", 850.5},
                          {"data_points_json", "[[0, 200, 230, null, 70, 40, 60, null], [2, null, 231], [4, 190, 232]]"},
                          {"control_events_json", "[[10, 3, 65]]"}};
    const Json events = Json::array({{{"event_type", "charge"}, {"time", 0}, {"bt", 200}, {"et", 230}, {"auto", 1}},
                                      {{"event_type", "drop"}, {"time", 4}, {"bt", 190}, {"et", 232}, {"auto", 0}}});
    const BatchReport batch = batch_report_from_rows(session, events);
    // With bean_name null, the product name stands in as the bean.
    EXPECT_EQ(batch.bean, QStringLiteral("House blend"));
    EXPECT_FALSE(batch.charge_weight.has_value());  // 0 is the column's "not weighed"
    EXPECT_EQ(batch.drop_weight, 850.5);
    ASSERT_EQ(batch.points.size(), 2u);  // the point without BT is left out
    EXPECT_EQ(batch.points[1].timestamp, 4);
    // The fifth element of a stored point row is read as power.
    EXPECT_EQ(batch.points[0].power, 70);
    ASSERT_EQ(batch.control_events.size(), 1u);
    EXPECT_EQ(batch.events.events().size(), 2u);
    // "auto": 0 on the stored drop event reads as not automatic.
    EXPECT_FALSE(batch.events.find(EventType::drop)->automatic);
}

}  // namespace
}  // namespace quelvane::ui
