// SPDX-License-Identifier: GPL-3.0-or-later
#include "labbank.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lab {

// Supplies the fixed data of a simulated exam, from student and room names to the theory, file and
// sheet questions, and works out what a set of theory answers should score. Each bank is a static
// list built on its first call and handed out by const reference, so callers share one copy.
// theoryScore walks theoryBank and finds the answers by title, so titles there must stay unique
// and match the caller's keys exactly. Only fill-in questions marked as any-order go through
// bestMatch.
QString studentName(int number)
{
    // The width is a minimum: 7 gives 学生07, 100 gives 学生100.
    return u"学生%1"_s.arg(number, 2, 10, QChar(u'0'));
}

Room room(int lab)
{
    static const QString numerals = u"一二三四五六七八九十"_s;
    // Labs 1 to 10 take one character of the numerals, so 3 gives 三号机房; a number outside that
    // range is written in digits, as in 11号机房.
    const QString numeral =
        lab >= 1 && lab <= numerals.size() ? numerals.mid(lab - 1, 1) : QString::number(lab);
    return {numeral + u"号机房"_s, QString::number(lab) + u"班"_s};
}

const QList<TheoryQuestion>& theoryBank()
{
    // In a type 3 row each column is one blank with | between its accepted texts, and the answer A
    // means the blanks may be filled in any order. Full marks come to 64.
    static const QList<TheoryQuestion> bank = {
        {u"计算机的运算器和控制器合称"_s,
         {u"CPU"_s, u"内存"_s, u"硬盘"_s, u"主板"_s},
         u"A"_s,
         2,
         0},
        {u"1 KB 等于多少字节"_s, {u"1000"_s, u"1024"_s, u"512"_s, u"2048"_s}, u"B"_s, 2, 0},
        {u"下列属于输出设备的是"_s, {u"键盘"_s, u"鼠标"_s, u"打印机"_s, u"扫描仪"_s}, u"C"_s, 2, 0},
        {u"断电后内容会丢失的是"_s, {u"ROM"_s, u"硬盘"_s, u"光盘"_s, u"RAM"_s}, u"D"_s, 2, 0},
        {u"因特网使用的协议是"_s, {u"TCP/IP"_s, u"IPX"_s, u"NetBEUI"_s, u"X.25"_s}, u"A"_s, 2, 0},
        {u"二进制数 101 等于十进制"_s, {u"3"_s, u"5"_s, u"6"_s, u"7"_s}, u"B"_s, 2, 0},
        {u"扩展名 .xlsx 的文件是"_s, {u"文档"_s, u"图片"_s, u"工作簿"_s, u"程序"_s}, u"C"_s, 2, 0},
        {u"网址中 www 的意思是"_s,
         {u"电子邮件"_s, u"文件传输"_s, u"远程登录"_s, u"万维网"_s},
         u"D"_s,
         2,
         0},
        {u"属于操作系统的有"_s, {u"Linux"_s, u"Windows"_s, u"Excel"_s, u"macOS"_s}, u"ABD"_s, 4, 1},
        {u"属于存储器的有"_s, {u"内存"_s, u"显示器"_s, u"硬盘"_s, u"音箱"_s}, u"AC"_s, 4, 1},
        {u"属于输入设备的有"_s, {u"音箱"_s, u"键盘"_s, u"鼠标"_s, u"扫描仪"_s}, u"BCD"_s, 4, 1},
        {u"可以保存文字的有"_s, {u"文本文件"_s, u"工作簿"_s, u"文档"_s, u"声卡"_s}, u"ABC"_s, 4, 1},
        {u"CPU 是中央处理器"_s, {}, u"T"_s, 2, 2},
        {u"关机不会丢失内存中的数据"_s, {}, u"F"_s, 2, 2},
        {u"病毒是一种程序"_s, {}, u"T"_s, 2, 2},
        {u"1 字节等于 10 位"_s, {}, u"F"_s, 2, 2},
        {u"我国的首都是"_s, {u"北京|北京市"_s}, QString(), 6, 3},
        {u"我国最长的两条河依次是"_s, {u"长江"_s, u"黄河"_s}, QString(), 6, 3},
        {u"计算机的三大部件"_s, {u"CPU|中央处理器"_s, u"内存"_s, u"硬盘"_s}, QString(), 6, 3},
        {u"两种常用输入设备（顺序不限）"_s, {u"键盘"_s, u"鼠标"_s}, u"A"_s, 6, 3},
    };
    return bank;
}

const QList<FileTaskDef>& fileBank()
{
    // Several items in one field are separated by |, and a trailing backslash marks a folder, as
    // in the first row.
    static const QList<FileTaskDef> bank = {
        {u"新建"_s, u"建立文件夹“作业”和文件“笔记.txt”"_s, {}, {}, u"作业\\|笔记.txt"_s, 10},
        {u"复制"_s, u"把“资料\\a.txt”复制为“a副本.txt”"_s, u"资料\\"_s, u"资料\\a.txt"_s,
         u"a副本.txt"_s, 6},
        {u"移动"_s, u"把“资料\\b.txt”移到考试文件夹"_s, u"资料\\"_s, u"资料\\b.txt"_s, u"b.txt"_s,
         6},
        {u"改名"_s, u"把“c.txt”改名为“d.txt”"_s, {}, u"c.txt"_s, u"d.txt"_s, 4},
        {u"删除"_s, u"删除“e.txt”和“f.txt”"_s, {}, u"e.txt|f.txt"_s, {}, 8},
    };
    return bank;
}

const QList<SheetTaskDef>& sheetBank()
{
    static const QList<SheetTaskDef> bank = {
        {u"格式"_s, u"把 A1 设为粗体"_s, u"格式.xlsx"_s, u"格式答案.xlsx"_s, 10},
        {u"内容"_s, u"在 B5 求出 B2:B4 的和"_s, u"内容.xlsx"_s, u"内容答案.xlsx"_s, 10},
        {u"图表"_s, u"插入柱形图，标题为“成绩”"_s, u"图表.xlsx"_s, u"图表答案.xlsx"_s, 10},
    };
    return bank;
}

namespace {

// Any-order blanks: the most blanks that distinct answers can fill.
int bestMatch(const QList<QStringList>& blanks, const QStringList& answers, int blank,
              QList<bool>& used)
{
    if (blank == blanks.size())
        return 0;
    // Needed because a text this blank accepts may be the only one that fits a later blank.
    int best = bestMatch(blanks, answers, blank + 1, used); // this blank left unfilled
    for (int i = 0; i < answers.size(); ++i) {
        // An answer fills one blank at most, so 键盘 given twice for 键盘 and 鼠标 counts once.
        if (used[i] || answers.at(i).isEmpty() || !blanks.at(blank).contains(answers.at(i)))
            continue;
        used[i] = true;
        best = std::max(best, 1 + bestMatch(blanks, answers, blank + 1, used));
        // Released so that the next candidate starts from the same state.
        used[i] = false;
    }
    return best;
}

} // namespace

int theoryScore(const QHash<QString, std::array<QVariant, 4>>& answers)
{
    int total = 0;
    for (const TheoryQuestion& q : theoryBank()) {
        // A title with no entry yields four null values, which read as empty texts and earn
        // nothing.
        const std::array<QVariant, 4> given = answers.value(q.title);
        const QString first = given[0].toString();
        switch (q.type) {
        case 0:
        case 2:
            if (!first.isEmpty() && first == q.answer)
                total += q.score;
            break;
        case 1:
            // For the key ABD, ABD earns 4, AB or BD earns 1, and AD earns 0 because its letters
            // are not adjacent in the key. The empty text is excluded below since every string
            // contains it.
            if (first == q.answer)
                total += q.score;
            else if (!first.isEmpty() && q.answer.contains(first))
                total += 1; // a run of the key's letters
            break;
        case 3: {
            QList<QStringList> blanks;
            for (const QString& c : q.columns)
                if (!c.isEmpty())
                    blanks.append(c.split(u'|'));
            // Whole-number division, which needs at least one filled column; the bank's 6 points
            // split evenly over 1, 2 or 3 blanks.
            const int perBlank = q.score / int(blanks.size());
            if (q.answer == u"A") {
                QStringList texts;
                for (const QVariant& v : given)
                    texts.append(v.toString());
                QList<bool> used(texts.size(), false);
                total += perBlank * bestMatch(blanks, texts, 0, used);
            } else {
                // Empty columns were dropped above, so filled columns must come first for blank b
                // to line up with answer b. The comparison is exact, spaces included.
                for (int b = 0; b < blanks.size(); ++b) {
                    const QString text = given[b].toString();
                    if (!text.isEmpty() && blanks.at(b).contains(text))
                        total += perBlank;
                }
            }
            break;
        }
        default:
            break;
        }
    }
    return total;
}

} // namespace lab
