/*
 * Feeds small hand-written fr3 templates, and a few template files from a share directory, to the
 * parser and the report engine and checks what comes out. Parser tests look straight at the
 * ReportTemplate value. Layout tests hand it to a Report, supply data sets or variables, call
 * prepare() and then read pages, bands and memo text. Templates that cannot be used are expected
 * to raise an Error, while a file that does not exist just gives a report with no pages.
 */
#include "query/report/Fr3Template.h"
#include "query/report/Report.h"

#include "common/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kel::report {
namespace {

// Saved on a machine with "," as the decimal separator; holds an object this program does
// not know (a barcode), a memo whose field the dataset lacks, a category among the
// variables and a Child band.
const char* const kCommaTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.9.32" PrintOptions.ShowDialog="False">
  <Datasets>
    <item DataSet="frxDBDataset1" DataSetName="frxDBDataset1"/>
  </Datasets>
  <Variables>
    <item Name=" 凭证"/>
    <item Name="xm" Value="'默认'"/>
  </Variables>
  <TfrxDataPage Name="Data" Height="1000" Width="1000"/>
  <TfrxReportPage Name="Page1" PaperWidth="148,5" PaperHeight="210" LeftMargin="12,5" RightMargin="10" TopMargin="7,5" BottomMargin="10" Font.Name="宋体" Font.Height="-13">
    <TfrxMasterData Name="MasterData1" Height="94,48825" Top="18,89765" Width="0" DataSetName="frxDBDataset1" Child="Child1">
      <TfrxMemoView Name="Memo1" Left="18,89765" Top="3,77953" Width="226,7718" Height="22,67718" Font.Height="-21" Font.Name="黑体" Font.Style="1" Font.Color="255" HAlign="haCenter" Text="姓名：[frxDBDataset1.&#34;姓名&#34;]&#13;&#10;第二行"/>
      <TfrxBarCodeView Name="BarCode1" Left="0" Top="30" Width="100" Height="20" Text="123"/>
      <TfrxMemoView Name="Memo2" Left="0" Top="40" Width="100" Height="20" Text="[frxDBDataset1.&#34;照相&#34;]"/>
      <TfrxMemoView Name="Memo3" Left="0" Top="60" Width="100" Height="20" Visible="False" Font.Color="-16777208" Text="[xm]"/>
    </TfrxMasterData>
    <TfrxChild Name="Child1" Height="10" Top="200"/>
    <TfrxUnknownBand Name="Strange" Height="10"><TfrxMemoView Name="Lost" Text="x"/></TfrxUnknownBand>
  </TfrxReportPage>
</TfrxReport>
)";

// Unknown elements are dropped without an error, so two of three bands remain and, in the first
// band, three of four objects. A number cut at its decimal comma would show here: 148,5 would give
// 148.
TEST(ReportTemplate, ReadsCommaDecimalsAndSkipsWhatItDoesNotKnow) {
    const ReportTemplate t = ParseReportTemplate(kCommaTemplate, QStringLiteral("hand.fr3"));
    EXPECT_FALSE(t.showPrintDialog);
    EXPECT_EQ(t.dataSets, QStringList{QStringLiteral("frxDBDataset1")});
    ASSERT_EQ(t.variables.size(), 1); // the category is not a variable
    EXPECT_EQ(t.variables[0].first, QStringLiteral("xm"));
    // The inner quotes are kept because the value is an expression, evaluated only when a memo
    // uses it; the next test reads the same variable as text without quotes.
    EXPECT_EQ(t.variables[0].second, QStringLiteral("'默认'"));
    ASSERT_EQ(t.pages.size(), 1);
    const ReportPage& p = t.pages[0];
    EXPECT_DOUBLE_EQ(p.paperWidth, 148.5);
    EXPECT_DOUBLE_EQ(p.leftMargin, 12.5);
    EXPECT_DOUBLE_EQ(p.topMargin, 7.5);
    ASSERT_EQ(p.bands.size(), 2); // the unknown band is passed over
    const ReportBand& m = p.bands[0];
    EXPECT_EQ(m.kind, BandKind::MasterData);
    EXPECT_NEAR(m.height, 94.48825, 1e-9);
    EXPECT_EQ(m.child, QStringLiteral("Child1"));
    // With the barcode gone the indexes close up: objects[1] is Memo2 and objects[2] is Memo3.
    ASSERT_EQ(m.objects.size(), 3); // the barcode is passed over
    const ReportObject& memo = m.objects[0];
    EXPECT_NEAR(memo.left, 18.89765, 1e-9);
    EXPECT_NEAR(memo.width, 226.7718, 1e-9);
    // The attribute holds a carriage return and a line feed as character references; the pair
    // comes out as a single \n.
    EXPECT_EQ(memo.text, QStringLiteral("姓名：[frxDBDataset1.\"姓名\"]\n第二行"));
    EXPECT_EQ(memo.font.name, QStringLiteral("黑体"));
    // Font.Height is -21 in the XML and is read without its sign.
    EXPECT_DOUBLE_EQ(memo.font.height, 21);
    EXPECT_EQ(memo.font.style, 1);
    EXPECT_EQ(memo.font.color, QColor(255, 0, 0)); // TColor 255 is red (blue-green-red)
    EXPECT_EQ(memo.hAlign, HAlign::Center);
    EXPECT_FALSE(m.objects[2].visible);
    EXPECT_EQ(m.objects[2].font.color, QColor(Qt::black));     // clWindowText
    EXPECT_EQ(m.objects[1].font.name, QStringLiteral("宋体")); // from the page
}

// Text is worked out when memoText is called, from a template object and a prepared band that
// remembers its data row. The two rows give the bands MasterData1, Child1, MasterData1, Child1, so
// bands[2] is the row of 李四.
TEST(ReportTemplate, MissingFieldPrintsNothingAndVariablesTakeTheProgramsValue) {
    Report r;
    r.setTemplate(ParseReportTemplate(kCommaTemplate, QStringLiteral("hand.fr3")));
    // The name has to match the one in the band's DataSetName and inside the memo expressions. The
    // table has a single column, so 照相, which Memo2 asks for, is not there.
    r.setDataSet(
        QStringLiteral("frxDBDataset1"),
        std::make_shared<TableDataSet>(
            QStringList{QStringLiteral("姓名")},
            QVector<QVector<QVariant>>{{QStringLiteral("张三")}, {QStringLiteral("李四")}}));
    r.prepare();
    ASSERT_EQ(r.pageCount(), 1);
    const PreparedPage& page = r.page(0);
    ASSERT_EQ(page.bands.size(), 4); // two rows, each followed by its child band
    EXPECT_EQ(page.bands[1].band->name, QStringLiteral("Child1"));
    const ReportBand& m = *page.bands[2].band;
    EXPECT_EQ(r.memoText(m.objects[0], page.bands[2], 0), QStringLiteral("姓名：李四\n第二行"));
    EXPECT_EQ(r.memoText(m.objects[1], page.bands[2], 0), QString());
    // Memo3 has Visible="False", yet memoText still returns its text: here the default from the
    // template, with the quotes evaluated away.
    EXPECT_EQ(r.memoText(m.objects[2], page.bands[2], 0), QStringLiteral("默认"));
    // quotedLiteral turns plain text into an expression, and the apostrophe in the name has to
    // survive that. The variable is set after prepare() and still takes effect without a second
    // layout.
    r.setVariable(QStringLiteral("xm"), quotedLiteral(QStringLiteral("O'Neil")));
    EXPECT_EQ(r.memoText(m.objects[2], page.bands[2], 0), QStringLiteral("O'Neil"));
}

// A template is a file from anywhere: values no real layout holds are refused with the
// template's name, and no template makes a run print without end.
TEST(ReportTemplate, AbsurdValuesAndEndlessRunsAreRefusedByTemplate) {
    const auto page = [](const char* pageAttributes, const char* body) {
        return QByteArray("<TfrxReport><TfrxReportPage Name=\"P\" ") + pageAttributes + ">" +
               body + "</TfrxReportPage></TfrxReport>";
    };
    const struct {
        const char* what;
        QByteArray bytes;
        // Text the message must contain: the bare attribute name for the page, and the element's
        // name before it for objects and bands, as in M.Left.
        const char* named;
    } refused[] = {
        {"paper nan", page("PaperWidth=\"nan\"", ""), "PaperWidth"},
        {"paper inf", page("PaperHeight=\"inf\"", ""), "PaperHeight"},
        {"huge position",
         page("", "<TfrxMemoView Name=\"M\" Left=\"1e300\" Text=\"x\"/>"), "M.Left"},
        {"huge count",
         page("", "<TfrxMasterData Name=\"B\" Height=\"0\" RowCount=\"2000000000\"/>"),
         "B.RowCount"},
    };
    for (const auto& c : refused) {
        try {
            ParseReportTemplate(c.bytes, QStringLiteral("t.fr3"));
            ADD_FAILURE() << c.what << " was read";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("报表模板 t.fr3 有误："))) << c.what;
            EXPECT_TRUE(e.text().contains(QLatin1String(c.named))) << e.text().toStdString();
        }
    }

    // Rows of no height never fill a page: the run ends, on one page.
    Report flat;
    // RowCount alone supplies the rows here, no data set being attached. 100000 rows times a
    // height of 0 use no space, and the count itself is accepted, while 2000000000 above is not.
    flat.setTemplate(ParseReportTemplate(
        page("", "<TfrxMasterData Name=\"B\" Height=\"0\" RowCount=\"100000\">"
                 "<TfrxMemoView Name=\"M\" Width=\"10\" Height=\"10\" Text=\"x\"/>"
                 "</TfrxMasterData>"),
        QStringLiteral("flat.fr3")));
    flat.prepare();
    EXPECT_EQ(flat.pageCount(), 1);

    // A page per row, beyond what one run prints: refused before anything is printed.
    QByteArray bands;
    // Three bands of 100000 rows, each row starting a page, ask for 300000 pages. A RowCount of
    // 100000 was accepted just above, so it is the total that has to be refused, and by prepare(),
    // since parsing stands outside the try block.
    for (int i = 0; i < 3; ++i)
        bands += "<TfrxMasterData Name=\"B" + QByteArray::number(i) + "\" Top=\"" +
                 QByteArray::number(i * 20) +
                 "\" Height=\"10\" RowCount=\"100000\" StartNewPage=\"True\"/>";
    Report endless;
    endless.setTemplate(ParseReportTemplate(page("", bands), QStringLiteral("pages.fr3")));
    try {
        endless.prepare();
        ADD_FAILURE() << "300000 pages were laid out";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("pages.fr3"))) << e.text().toStdString();
    }
    // A refused run leaves no partly laid out pages behind.
    EXPECT_EQ(endless.pageCount(), 0);

    // A variable that refers to itself many times: bounded, not exponential.
    QByteArray self = "'x'";
    // Gives 'x'+v+v and so on with twelve references, so each level of expansion has twelve times
    // as many as the one before. Five full levels would already yield 1+12+144+1728+20736 = 22621
    // letters, past the 10000 allowed below.
    for (int i = 0; i < 12; ++i)
        self += "+v";
    Report recursive;
    recursive.setTemplate(ParseReportTemplate(
        "<TfrxReport><Variables><item Name=\"v\" Value=\"" + self + "\"/></Variables>"
        "<TfrxReportPage Name=\"P\"><TfrxReportTitle Name=\"T\" Height=\"20\">"
        "<TfrxMemoView Name=\"M\" Width=\"10\" Height=\"10\" Text=\"[v]\"/>"
        "</TfrxReportTitle></TfrxReportPage></TfrxReport>",
        QStringLiteral("self.fr3")));
    recursive.prepare();
    ASSERT_EQ(recursive.pageCount(), 1);
    const PreparedPage& p = recursive.page(0);
    const QString text = recursive.memoText(p.bands[0].band->objects[0], p.bands[0], 0);
    // One expansion gives a single letter, so three show that the variable was expanded inside
    // itself and that the limit cuts the text short without emptying it.
    EXPECT_TRUE(text.startsWith(QStringLiteral("xxx"))) << text.left(20).toStdString();
    EXPECT_LE(text.size(), 10000);
}

// The template's printer (when there is one of that name) and its number of copies.
TEST(ReportTemplate, PrinterNameAndCopiesAreRead) {
    const ReportTemplate t = ParseReportTemplate(
        "<TfrxReport PrintOptions.Printer=\"证书打印机\" PrintOptions.Copies=\"3\"/>",
        QStringLiteral("c.fr3"));
    EXPECT_EQ(t.printerName, QStringLiteral("证书打印机"));
    EXPECT_EQ(t.copies, 3);
    const ReportTemplate d = ParseReportTemplate(
        "<TfrxReport PrintOptions.Printer=\"Default\"/>", QStringLiteral("d.fr3"));
    // Default is read as an empty printer name; without PrintOptions.Copies the count is 1.
    EXPECT_TRUE(d.printerName.isEmpty());
    EXPECT_EQ(d.copies, 1);
}

TEST(ReportTemplate, MissingFileIsAnEmptyReportAndNonXmlIsNamed) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("PrintCard.fr3"));
    Report r;
    r.load(missing);
    r.prepare();
    EXPECT_EQ(r.pageCount(), 0);

    const QString broken = dir.filePath(QStringLiteral("cns.fr3"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04 not a template");
    f.close();
    try {
        r.load(broken);
        FAIL() << "a file that is not XML was read";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(broken))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("不是有效的XML文件")));
    }
    // Well-formed XML is not enough: another root element is refused too.
    EXPECT_THROW(ParseReportTemplate("<Report/>", QStringLiteral("x.fr3")), Error);
}

TEST(ReportTemplate, ShippedTemplatesListWhatTheProgramHandsThem) {
    // KEL_SHARE_DIR has to be a string literal, since it is joined with the slash at compile time.
    const QString share = QStringLiteral(KEL_SHARE_DIR "/");
    const ReportTemplate card = LoadReportTemplate(share + QStringLiteral("PrintCard.fr3"));
    EXPECT_EQ(card.dataSets, QStringList{QStringLiteral("frxDBDataset1")});
    ASSERT_EQ(card.pages.size(), 1);
    QStringList texts;
    bool photo = false;
    for (const ReportBand& b : card.pages[0].bands)
        for (const ReportObject& o : b.objects) {
            texts += o.text;
            // One picture object bound to 照片 anywhere in the bands is enough; |= keeps a match
            // found earlier.
            photo |= o.kind == ObjectKind::Picture && o.dataField == QStringLiteral("照片");
        }
    EXPECT_TRUE(photo);
    // contains() on a string list compares whole entries, so each field needs a memo holding its
    // expression and nothing else, with no label around it.
    for (const char* field : {"姓名", "证件号码", "性别", "年", "月", "日", "出生年月", "民族",
                              "资格种类", "任教学科", "证书编号"})
        EXPECT_TRUE(
            texts.contains(QStringLiteral("[frxDBDataset1.\"%1\"]").arg(QString::fromUtf8(field))))
            << field;

    const ReportTemplate receipt = LoadReportTemplate(share + QStringLiteral("cns.fr3"));
    QStringList names;
    for (const auto& v : receipt.variables)
        names += v.first;
    EXPECT_EQ(names, (QStringList{QStringLiteral("xm"), QStringLiteral("zgzl")}));
    const ReportTemplate letter = LoadReportTemplate(share + QStringLiteral("gxcns.fr3"));
    EXPECT_EQ(letter.pages.size(), 1);
    EXPECT_TRUE(letter.dataSets.isEmpty());
}

// Older files keep their datasets and variables in a binary stream on the root: the pages
// are still read, the stream is not.
TEST(ReportTemplate, OlderFilesWithPropDataAreReadAsFarAsTheirPagesGo) {
    const ReportTemplate t = ParseReportTemplate(
        R"(<?xml version="1.0" encoding="gb2312"?>
<TfrxReport Version="4.7" PropData="044C65667403230203546F7002690844617461736574730100">
  <TfrxReportPage Name="Page1" PaperWidth="297" PaperHeight="210" Orientation="poLandscape">
    <TfrxReportTitle Name="T" Height="20"><TfrxMemoView Name="M" Width="50" Height="20" Text="[xm]"/></TfrxReportTitle>
  </TfrxReportPage>
</TfrxReport>)",
        QStringLiteral("old.fr3"));
    EXPECT_TRUE(t.legacyPropData);
    EXPECT_TRUE(t.variables.isEmpty());
    ASSERT_EQ(t.pages.size(), 1);
    EXPECT_TRUE(t.pages[0].landscape);
    EXPECT_DOUBLE_EQ(t.pages[0].paperWidth, 297); // stored as printed
    ASSERT_EQ(t.pages[0].bands.size(), 1);
    Report r;
    r.setTemplate(t);
    // The file lists no variables, yet [xm] in the memo still finds a value that the program sets
    // by name.
    r.setVariable(QStringLiteral("xm"), quotedLiteral(QStringLiteral("张三")));
    r.prepare();
    ASSERT_EQ(r.pageCount(), 1);
    EXPECT_EQ(r.memoText(t.pages[0].bands[0].objects[0], r.page(0).bands[0], 0),
              QStringLiteral("张三"));
}

TEST(ReportTemplate, DisplayFormatsAndNumbers) {
    struct Case {
        QVariant value;
        const char* kind;
        const char* format;
        const char* shown;
    };
    // Quoted parts of a date format are copied as they are, and a single m or d has no leading
    // zero: 1980-05-06 gives 1980年5月6日. Text that is no date comes back unchanged, %2.2n adds
    // thousands separators and keeps two decimals, and a null value shows as nothing.
    const Case cases[] = {
        {QStringLiteral("1980-05-06"), "fkDateTime", "yyyy'年'm'月'd'日'", "1980年5月6日"},
        {QDate(2024, 11, 3), "fkDateTime", "yyyy.mm.dd", "2024.11.03"},
        {QDate(2024, 11, 3), "", "", "2024-11-03"},
        {QStringLiteral("不是日期"), "fkDateTime", "yyyy", "不是日期"},
        {qint64(7), "", "", "7"},
        {2.5, "fkNumeric", "%2.2f", "2.50"},
        {1234567.891, "fkNumeric", "%2.2n", "1,234,567.89"},
        {QVariant(), "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatValue(c.value, QString::fromUtf8(c.kind), QString::fromUtf8(c.format)),
                  QString::fromUtf8(c.shown))
            << c.shown;
    EXPECT_DOUBLE_EQ(fr3Number(QStringLiteral("3,77953")), 3.77953);
    // The second argument is the fallback for text that is not a number.
    EXPECT_DOUBLE_EQ(fr3Number(QStringLiteral("x"), 5), 5);
}

} // namespace
} // namespace kel::report
