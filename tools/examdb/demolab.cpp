#include "examdb/demolab.h"

#include "core/database.h"
#include "core/sql.h"
#include "examdb/commands.h"

#include <QSqlError>

namespace examdb {

namespace {

const char* const kNames[] = {"王浩然", "李欣怡", "张子轩", "刘雨涵", "陈俊杰", "杨梓萱",
                              "赵宇航", "黄诗琪", "周明轩", "吴佳怡", "徐天佑", "孙可馨",
                              "马骏驰", "朱思彤", "胡博文", "郭雅婷", "何嘉豪", "高若曦",
                              "林志远", "罗晓彤", "郑凯文", "梁雨桐", "谢一鸣", "宋欣然",
                              "唐子豪", "许梦琪", "韩宇轩", "冯静怡", "邓俊熙", "曹文静"};

struct Question
{
    const char* title;
    const char* a;
    const char* b;
    const char* c;
    const char* d;
    const char* answer;
    int score;
    int ntype;
};

const Question kQuestions[] = {
    {"计算机中存储数据的最小单位是", "位", "字节", "字", "千字节", "A", 2, 0},
    {"下列设备中属于输入设备的是", "显示器", "打印机", "键盘", "音箱", "C", 2, 0},
    {"在 Windows 中, 复制选中内容的快捷键是", "Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+Z", "B", 2, 0},
    {"下列属于操作系统的有", "Linux", "Excel", "Windows", "Word", "AC", 4, 1},
    {"下列文件扩展名表示图片文件的有", ".jpg", ".png", ".gif", ".txt", "ABC", 4, 1},
    {"删除到回收站的文件还可以还原", "", "", "", "", "T", 2, 2},
    {"关机前不需要保存正在编辑的文件", "", "", "", "", "F", 2, 2},
    {"1 字节等于____位", "8|八", "", "", "", "", 2, 3},
    {"电子表格中, 求和函数是____, 求平均值函数是____", "SUM|sum", "AVERAGE|average", "", "", "", 4,
     3},
};

const char* const kEnglish =
    "The quick brown fox jumps over the lazy dog. Typing is a skill that grows with practice. "
    "Keep your fingers on the home row, look at the screen and not at the keys, and try to "
    "type every word correctly before you try to type it quickly.";
const char* const kEnglish2 =
    "Computers store information as numbers. Every letter you type is turned into a code, "
    "saved in memory and shown again on the screen. Good habits at the keyboard save time "
    "in every subject you study.";
const char* const kChinese =
    "计算机是一种能够按照程序自动进行信息处理的电子设备。学习使用计算机，要从正确的指法开始，"
    "做到眼睛看屏幕，手指放在基准键上，打字又快又准。";
const char* const kChinese2 = "电子表格可以帮助我们整理数据、计算成绩和绘制图表。熟练掌握公式和函数"
                              "，能让学习和工作更加轻松。";

} // namespace

void loadDemoLab(const QString& classroomKey)
{
    QSqlDatabase c = core::db::connection();
    const bool tx = c.transaction();
    try {
        core::Statement room(qs(
            "insert into classroom (classroom, nowExam, Englist, Chinese, LiLun, nowEnglistText,\n"
            " EnglistTime, nowChineseText, ChineseTime, nowLinLunQ, testdisk, showAnswer)\n"
            "values (:classroom, :nowExam, 'T', 'T', 'T', :nowEnglistText, '5',\n"
            " :nowChineseText, '5', :nowLinLunQ, 'd:', 'F')"));
        room.exec({{qs("classroom"), classroomKey},
                   {qs("nowExam"), qs("期末考试")},
                   {qs("nowEnglistText"), qs("英文练习一")},
                   {qs("nowChineseText"), qs("中文练习一")},
                   {qs("nowLinLunQ"), qs("信息技术基础")}});

        core::Statement student(qs("insert into students  (sGrade, sClass, sNo, sName,Sex)\n"
                                   "values(:sGrade,  :sClass,  :sNo,  :sName, :Sex)"));
        int no = 1;
        for (const char* name : kNames) {
            student.exec({{qs("sGrade"), qs("高一")},
                          {qs("sClass"), qs("1班")},
                          {qs("sNo"), no},
                          {qs("sName"), qs(name)},
                          {qs("Sex"), no % 2 ? qs("男") : qs("女")}});
            ++no;
        }

        core::Statement article(qs("insert into article (tType, tName, tText)\n"
                                   "values (:tType, :tName, :tText)"));
        const struct
        {
            const char* type;
            const char* name;
            const char* text;
        } texts[] = {{"Englist", "英文练习一", kEnglish},
                     {"Englist", "英文练习二", kEnglish2},
                     {"Chinese", "中文练习一", kChinese},
                     {"Chinese", "中文练习二", kChinese2}};
        for (const auto& t : texts)
            article.exec(
                {{qs("tType"), qs(t.type)}, {qs("tName"), qs(t.name)}, {qs("tText"), qs(t.text)}});

        core::Statement question(
            qs("insert into questions (qName, title, A, B, C, D, answer, score, ntype)\n"
               "values (:qName, :title, :A, :B, :C, :D, :answer, :score, :ntype)"));
        for (const Question& q : kQuestions)
            question.exec({{qs("qName"), qs("信息技术基础")},
                           {qs("title"), qs(q.title)},
                           {qs("A"), qs(q.a)},
                           {qs("B"), qs(q.b)},
                           {qs("C"), qs(q.c)},
                           {qs("D"), qs(q.d)},
                           {qs("answer"), qs(q.answer)},
                           {qs("score"), double(q.score)},
                           {qs("ntype"), q.ntype}});
    } catch (...) {
        if (tx)
            c.rollback();
        throw;
    }
    if (tx && !c.commit())
        throw core::SqlError(c.lastError().text());
}

} // namespace examdb
