// SPDX-License-Identifier: GPL-3.0-or-later
#include "examdb/reports.h"

#include "admin/analysis.h"
#include "admin/export.h"
#include "admin/roster.h"
#include "examdb/commands.h"

namespace examdb {

namespace {

// Reads `--name value` pairs into `values`; the other arguments are left in `rest`.
bool readOptions(const QStringList& args, const QStringList& known, QHash<QString, QString>* values,
                 QStringList* rest, QString* error)
{
    // Options may stand before or after the other arguments. For `--grade 7 out.xls`, i is 0 at
    // the option, the ++i below steps over the 7, and the next round puts out.xls into rest.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (!a.startsWith(QStringLiteral("--"))) {
            rest->append(a);
            continue;
        }
        if (!known.contains(a)) {
            *error = s("不认识的选项 %1").arg(a);
            return false;
        }
        if (i + 1 >= args.size()) {
            *error = s("%1 需要一个值").arg(a);
            return false;
        }
        // A repeated option keeps its last value, because insert replaces the earlier one.
        values->insert(a, args.at(++i));
    }
    return true;
}

} // namespace

bool parseExportArgs(const QStringList& args, ReportArgs* parsed, QString* error)
{
    const QString usage =
        s("用法: examdb export scores --exam 考试名称 --grade 级别 [--class 班别] 文件");
    // value(0) gives an empty string for an empty list, so a bare `export` gets the usage text and
    // no index error.
    if (args.value(0) != u"scores") {
        *error = usage;
        return false;
    }
    QHash<QString, QString> values;
    QStringList rest;
    if (!readOptions(
            args.mid(1),
            {QStringLiteral("--exam"), QStringLiteral("--grade"), QStringLiteral("--class")},
            &values, &rest, error))
        return false;
    // --class is not demanded here: left out, cls stays empty and the export covers the whole
    // grade. Exactly one argument must remain as the file name.
    if (!values.contains(QStringLiteral("--exam")) || !values.contains(QStringLiteral("--grade")) ||
        rest.size() != 1 || rest.first().isEmpty()) {
        *error = usage;
        return false;
    }
    parsed->exam = values.value(QStringLiteral("--exam"));
    parsed->grade = values.value(QStringLiteral("--grade"));
    parsed->cls = values.value(QStringLiteral("--class"));
    parsed->file = rest.first();
    return true;
}

bool parseAnalyzeArgs(const QStringList& args, ReportArgs* parsed, QString* error)
{
    QHash<QString, QString> values;
    QStringList rest;
    if (!readOptions(
            args, {QStringLiteral("--set"), QStringLiteral("--grade"), QStringLiteral("--class")},
            &values, &rest, error))
        return false;
    // Only the three known names can become keys, so a size of 3 means each was given. `--set A
    // --set B --grade 7` has two keys and is refused.
    if (values.size() != 3 || !rest.isEmpty()) {
        *error = s("用法: examdb analyze --set 理论试题 --grade 级别 --class 班别");
        return false;
    }
    parsed->set = values.value(QStringLiteral("--set"));
    parsed->grade = values.value(QStringLiteral("--grade"));
    parsed->cls = values.value(QStringLiteral("--class"));
    return true;
}

int exportScores(const ReportArgs& args, QTextStream& out, QTextStream& err)
{
    const core::Rows rows = admin::scores::scoreRows(args.exam, args.grade, args.cls);
    // Checked before the file name is worked out, so an export without rows writes no file.
    if (rows.isEmpty()) {
        err << s("没有发现数据，不能成功导出 ！\n");
        return NoData;
    }
    // The converted name is used for both the writing and the message, so the user is told the
    // real path.
    const QString path = admin::roster::exportFileName(args.file);
    QString error;
    if (!admin::scores::writeScores(rows, path, {}, &error)) {
        err << error << '\n';
        return BadFile;
    }
    out << s("已导出 %1 名学生的成绩: %2\n").arg(rows.size()).arg(path);
    return Ok;
}

int analyzeSet(const ReportArgs& args, QTextStream& out, QTextStream& err)
{
    namespace analysis = admin::analysis;
    const QList<analysis::Question> questions = analysis::questionsOfSet(args.set);
    // An unknown set ends here, before the header line, so out stays empty on this error.
    if (questions.isEmpty()) {
        err << s("没有名为 %1 的理论试题\n").arg(args.set);
        return NoData;
    }
    const analysis::Overview o = analysis::classOverview(questions, args.set, args.grade, args.cls);
    out << "qid\tntype\tright\ttotal\trate\tdiscrimination\n";
    for (const analysis::QuestionSummary& q : o.questions) {
        // Without a rate the field is left empty but its tab is still written, so the line keeps
        // its six columns.
        const std::optional<int> rate = analysis::ratePercent(q.counts.right, q.counts.total);
        out << q.question.qid << '\t' << q.question.ntype.trimmed() << '\t' << q.counts.right
            << '\t' << q.counts.total << '\t' << (rate ? QString::number(*rate) : QString()) << '\t'
            << analysis::discriminationText(q.discrimination) << '\n';
    }
    return Ok;
}

} // namespace examdb
