-- Exam database for SQLite. Text compares without regard to case (NOCASE).
-- students keeps exactly these six columns in this order: the console lists a class by position.
create table students (
    sid integer primary key autoincrement,
    sGrade text collate nocase,
    sClass text collate nocase,
    sNo integer,
    sName text collate nocase,
    Sex text collate nocase
);
create index students_class on students (sGrade, sClass, sNo);

create table mark (
    mID integer primary key autoincrement,
    sid integer,
    ExamName text collate nocase,
    mEnglist real,
    mChinese real,
    mLiLun real,
    mSystem real,
    mExcel real,
    loginIP text collate nocase,
    logindatetime text collate nocase
);
create index mark_student on mark (sid, ExamName);

create table exam (
    Eid integer primary key autoincrement,
    ExamName text collate nocase,
    Eorder integer,
    sID integer,
    QID integer,
    studentAnswer text collate nocase,
    studentAnswer2 text collate nocase,
    studentAnswer3 text collate nocase,
    studentAnswer4 text collate nocase
);
create index exam_student on exam (sID, ExamName);
create index exam_question on exam (QID, sID);

create table questions (
    qID integer primary key autoincrement,
    qName text collate nocase,
    title text collate nocase,
    A text collate nocase,
    B text collate nocase,
    C text collate nocase,
    D text collate nocase,
    answer text collate nocase,
    score real,
    ntype integer,
    pic blob
);
create index questions_set on questions (qName);

create table article (
    tType text collate nocase,
    tName text collate nocase,
    tText text collate nocase
);

create table classroom (
    classroom text collate nocase primary key,
    nowExam text collate nocase,
    nowgrade text collate nocase,
    nowClass text collate nocase,
    Englist text collate nocase,
    Chinese text collate nocase,
    LiLun text collate nocase,
    Windows text collate nocase,
    Excel text collate nocase,
    nowEnglistText text collate nocase,
    EnglistTime text collate nocase,
    nowChineseText text collate nocase,
    ChineseTime text collate nocase,
    nowLinLunQ text collate nocase,
    LiLunTime text collate nocase,
    nowFileTask text collate nocase,
    WinTestTime text collate nocase,
    nowSheetTask text collate nocase,
    begintest text collate nocase,
    testdisk text collate nocase,
    showAnswer text collate nocase,
    network text collate nocase
);

create table wintest (
    qtype text collate nocase,
    qName text collate nocase,
    qtitle text collate nocase,
    otherfiles text collate nocase,
    oldFiles text collate nocase,
    newFiles text collate nocase,
    score integer
);
create index wintest_set on wintest (qName);

create table sheettask (
    qid integer primary key autoincrement,
    qName text collate nocase,
    qtype text collate nocase,
    qtitle text collate nocase,
    Testfilename text collate nocase,
    Testfilevalue blob,
    Rightfilename text collate nocase,
    Rightfilevalue blob,
    score integer
);
create index sheettask_set on sheettask (qName);

create table excelanswer (
    qid integer,
    grade text collate nocase,
    class text collate nocase,
    ExamName text collate nocase,
    sid integer,
    stuanswer boolean
);
create index excelanswer_task on excelanswer (qid, grade, class);
