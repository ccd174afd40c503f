-- Exam database for SQL Server. Text compares without regard to case (a _CI_ collation).
-- students keeps exactly these six columns in this order: the console lists a class by position.
create table students (
    sid int identity(1,1) primary key,
    sGrade nvarchar(255) collate Chinese_PRC_CI_AS,
    sClass nvarchar(255) collate Chinese_PRC_CI_AS,
    sNo int,
    sName nvarchar(255) collate Chinese_PRC_CI_AS,
    Sex nvarchar(255) collate Chinese_PRC_CI_AS
);
create index students_class on students (sGrade, sClass, sNo);

create table mark (
    mID int identity(1,1) primary key,
    sid int,
    ExamName nvarchar(255) collate Chinese_PRC_CI_AS,
    mEnglist float,
    mChinese float,
    mLiLun float,
    mSystem float,
    mExcel float,
    loginIP nvarchar(255) collate Chinese_PRC_CI_AS,
    logindatetime nvarchar(255) collate Chinese_PRC_CI_AS
);
create index mark_student on mark (sid, ExamName);

create table exam (
    Eid int identity(1,1) primary key,
    ExamName nvarchar(255) collate Chinese_PRC_CI_AS,
    Eorder int,
    sID int,
    QID int,
    studentAnswer nvarchar(max) collate Chinese_PRC_CI_AS,
    studentAnswer2 nvarchar(max) collate Chinese_PRC_CI_AS,
    studentAnswer3 nvarchar(max) collate Chinese_PRC_CI_AS,
    studentAnswer4 nvarchar(max) collate Chinese_PRC_CI_AS
);
create index exam_student on exam (sID, ExamName);
create index exam_question on exam (QID, sID);

create table questions (
    qID int identity(1,1) primary key,
    qName nvarchar(255) collate Chinese_PRC_CI_AS,
    title nvarchar(max) collate Chinese_PRC_CI_AS,
    A nvarchar(255) collate Chinese_PRC_CI_AS,
    B nvarchar(255) collate Chinese_PRC_CI_AS,
    C nvarchar(255) collate Chinese_PRC_CI_AS,
    D nvarchar(255) collate Chinese_PRC_CI_AS,
    answer nvarchar(255) collate Chinese_PRC_CI_AS,
    score float,
    ntype int,
    pic varbinary(max)
);
create index questions_set on questions (qName);

create table article (
    tType nvarchar(255) collate Chinese_PRC_CI_AS,
    tName nvarchar(255) collate Chinese_PRC_CI_AS,
    tText nvarchar(max) collate Chinese_PRC_CI_AS
);

create table classroom (
    classroom nvarchar(50) collate Chinese_PRC_CI_AS primary key,
    nowExam nvarchar(255) collate Chinese_PRC_CI_AS,
    nowgrade nvarchar(255) collate Chinese_PRC_CI_AS,
    nowClass nvarchar(255) collate Chinese_PRC_CI_AS,
    Englist nvarchar(255) collate Chinese_PRC_CI_AS,
    Chinese nvarchar(255) collate Chinese_PRC_CI_AS,
    LiLun nvarchar(255) collate Chinese_PRC_CI_AS,
    Windows nvarchar(255) collate Chinese_PRC_CI_AS,
    Excel nvarchar(255) collate Chinese_PRC_CI_AS,
    nowEnglistText nvarchar(255) collate Chinese_PRC_CI_AS,
    EnglistTime nvarchar(255) collate Chinese_PRC_CI_AS,
    nowChineseText nvarchar(255) collate Chinese_PRC_CI_AS,
    ChineseTime nvarchar(255) collate Chinese_PRC_CI_AS,
    nowLinLunQ nvarchar(255) collate Chinese_PRC_CI_AS,
    LiLunTime nvarchar(255) collate Chinese_PRC_CI_AS,
    nowFileTask nvarchar(255) collate Chinese_PRC_CI_AS,
    WinTestTime nvarchar(255) collate Chinese_PRC_CI_AS,
    nowSheetTask nvarchar(255) collate Chinese_PRC_CI_AS,
    begintest nvarchar(255) collate Chinese_PRC_CI_AS,
    testdisk nvarchar(255) collate Chinese_PRC_CI_AS,
    showAnswer nvarchar(255) collate Chinese_PRC_CI_AS,
    network nvarchar(1000) collate Chinese_PRC_CI_AS
);

create table wintest (
    qtype nvarchar(255) collate Chinese_PRC_CI_AS,
    qName nvarchar(255) collate Chinese_PRC_CI_AS,
    qtitle nvarchar(max) collate Chinese_PRC_CI_AS,
    otherfiles nvarchar(max) collate Chinese_PRC_CI_AS,
    oldFiles nvarchar(max) collate Chinese_PRC_CI_AS,
    newFiles nvarchar(max) collate Chinese_PRC_CI_AS,
    score int
);
create index wintest_set on wintest (qName);

create table sheettask (
    qid int identity(1,1) primary key,
    qName nvarchar(255) collate Chinese_PRC_CI_AS,
    qtype nvarchar(255) collate Chinese_PRC_CI_AS,
    qtitle nvarchar(max) collate Chinese_PRC_CI_AS,
    Testfilename nvarchar(255) collate Chinese_PRC_CI_AS,
    Testfilevalue varbinary(max),
    Rightfilename nvarchar(255) collate Chinese_PRC_CI_AS,
    Rightfilevalue varbinary(max),
    score int
);
create index sheettask_set on sheettask (qName);

create table excelanswer (
    qid int,
    grade nvarchar(255) collate Chinese_PRC_CI_AS,
    class nvarchar(255) collate Chinese_PRC_CI_AS,
    ExamName nvarchar(255) collate Chinese_PRC_CI_AS,
    sid int,
    stuanswer bit
);
create index excelanswer_task on excelanswer (qid, grade, class);
