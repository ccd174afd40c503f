-- The spreadsheet hand-ins that the teacher's side grades and the record of every score and
-- answer write, on one machine. Runs after sqlite.sql, and again on an upgrade: it creates
-- what is missing. SQLite has a single login: nothing here limits what a program may do.

create table if not exists sheethandin (
    hid integer primary key autoincrement,
    token text collate nocase not null unique,
    mID integer not null,
    classroom text collate nocase,
    sid integer,
    ExamName text collate nocase,
    qName text collate nocase,
    grade text collate nocase,
    class text collate nocase,
    handedAt text not null default (datetime('now')),
    gradedAt text,
    total real,
    lines text collate nocase
);
create index if not exists sheethandin_mark on sheethandin (mID);

create table if not exists sheethandinfile (
    token text collate nocase not null,
    filename text collate nocase not null,
    filevalue blob
);
create index if not exists sheethandinfile_token on sheethandinfile (token);

create table if not exists testrecord (
    rid integer primary key autoincrement,
    token text collate nocase not null unique,
    mID integer not null,
    sid integer,
    ExamName text collate nocase,
    test text not null,
    recordedAt text not null default (datetime('now')),
    record text,
    summary text collate nocase,
    lines text collate nocase,
    score real,
    flags text collate nocase
);
create index if not exists testrecord_mark on testrecord (mID);

create table if not exists sheetreading (
    bookHash text collate nocase primary key,
    reading blob
);

create table if not exists scoreaudit (
    aid integer primary key autoincrement,
    at text not null default (datetime('now')),
    clientAddr text,
    login text,
    app text,
    tablename text,
    recordId integer,
    sid integer,
    ExamName text collate nocase,
    col text,
    oldValue text,
    newValue text
);
create index if not exists scoreaudit_student on scoreaudit (ExamName, sid);

-- The theory paper as a station reads it: keys only while the classroom running that exam
-- shows the answers; `blanks` names the fill-in blanks a question has.
drop view if exists stationpaper;
create view stationpaper as
select c.classroom, e.Eid, e.Eorder, e.ExamName, e.sID, e.QID,
       e.studentAnswer, e.studentAnswer2, e.studentAnswer3, e.studentAnswer4,
       q.ntype, q.title, q.pic, q.score,
       case when q.ntype = 3 and not (coalesce(c.showAnswer = 'T' collate binary and c.nowExam = e.ExamName, 0)) then null else q.A end as A,
       case when q.ntype = 3 and not (coalesce(c.showAnswer = 'T' collate binary and c.nowExam = e.ExamName, 0)) then null else q.B end as B,
       case when q.ntype = 3 and not (coalesce(c.showAnswer = 'T' collate binary and c.nowExam = e.ExamName, 0)) then null else q.C end as C,
       case when q.ntype = 3 and not (coalesce(c.showAnswer = 'T' collate binary and c.nowExam = e.ExamName, 0)) then null else q.D end as D,
       case when coalesce(c.showAnswer = 'T' collate binary and c.nowExam = e.ExamName, 0) then q.answer end as answer,
       (case when coalesce(q.A, '') <> '' then 'A' else '' end ||
        case when coalesce(q.B, '') <> '' then 'B' else '' end ||
        case when coalesce(q.C, '') <> '' then 'C' else '' end ||
        case when coalesce(q.D, '') <> '' then 'D' else '' end) as blanks
from exam e
join questions q on q.qID = e.QID
cross join classroom c;

-- Whose hand-in it is comes from the mark row and the classroom row.
create trigger if not exists sheethandin_fill after insert on sheethandin
begin
    update sheethandin
    set sid = (select sid from mark where mID = new.mID),
        ExamName = (select ExamName from mark where mID = new.mID),
        qName = coalesce(new.qName, (select nowSheetTask from classroom where classroom = new.classroom)),
        grade = coalesce(new.grade, (select nowgrade from classroom where classroom = new.classroom)),
        class = coalesce(new.class, (select nowClass from classroom where classroom = new.classroom))
    where hid = new.hid;
end;

-- Every write that changes a score, an answer or a login; scores written as numbers are
-- ("88", not "88.0").
create trigger if not exists mark_audit_menglist after update of mEnglist on mark
when old.mEnglist is not new.mEnglist
begin
    insert into scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    values ('local', '', '', 'mark', new.mID, new.sid, new.ExamName, 'mEnglist',
            case when old.mEnglist is null then null else printf('%.15g', old.mEnglist) end,
            case when new.mEnglist is null then null else printf('%.15g', new.mEnglist) end);
end;

create trigger if not exists mark_audit_mchinese after update of mChinese on mark
when old.mChinese is not new.mChinese
begin
    insert into scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    values ('local', '', '', 'mark', new.mID, new.sid, new.ExamName, 'mChinese',
            case when old.mChinese is null then null else printf('%.15g', old.mChinese) end,
            case when new.mChinese is null then null else printf('%.15g', new.mChinese) end);
end;

create trigger if not exists mark_audit_mlilun after update of mLiLun on mark
when old.mLiLun is not new.mLiLun
begin
    insert into scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    values ('local', '', '', 'mark', new.mID, new.sid, new.ExamName, 'mLiLun',
            case when old.mLiLun is null then null else printf('%.15g', old.mLiLun) end,
            case when new.mLiLun is null then null else printf('%.15g', new.mLiLun) end);
end;

create trigger if not exists mark_audit_msystem after update of mSystem on mark
when old.mSystem is not new.mSystem
begin
    insert into scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    values ('local', '', '', 'mark', new.mID, new.sid, new.ExamName, 'mSystem',
            case when old.mSystem is null then null else printf('%.15g', old.mSystem) end,
            case when new.mSystem is null then null else printf('%.15g', new.mSystem) end);
end;

create trigger if not exists mark_audit_mexcel after update of mExcel on mark
when old.mExcel is not new.mExcel
begin
    insert into scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    values ('local', '', '', 'mark', new.mID, new.sid, new.ExamName, 'mExcel',
            case when old.mExcel is null then null else printf('%.15g', old.mExcel) end,
            case when new.mExcel is null then null else printf('%.15g', new.mExcel) end);
end;

create trigger if not exists mark_audit_loginip after update of loginIP on mark
when old.loginIP is not new.loginIP
begin
    insert into scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    values ('local', '', '', 'mark', new.mID, new.sid, new.ExamName, 'loginIP', old.loginIP, new.loginIP);
end;

create trigger if not exists exam_audit_studentanswer after update of studentAnswer on exam
when old.studentAnswer is not new.studentAnswer
begin
    insert into scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    values ('local', '', '', 'exam', new.Eid, new.sID, new.ExamName, 'studentAnswer', old.studentAnswer, new.studentAnswer);
end;

create trigger if not exists exam_audit_studentanswer2 after update of studentAnswer2 on exam
when old.studentAnswer2 is not new.studentAnswer2
begin
    insert into scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    values ('local', '', '', 'exam', new.Eid, new.sID, new.ExamName, 'studentAnswer2', old.studentAnswer2, new.studentAnswer2);
end;

create trigger if not exists exam_audit_studentanswer3 after update of studentAnswer3 on exam
when old.studentAnswer3 is not new.studentAnswer3
begin
    insert into scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    values ('local', '', '', 'exam', new.Eid, new.sID, new.ExamName, 'studentAnswer3', old.studentAnswer3, new.studentAnswer3);
end;

create trigger if not exists exam_audit_studentanswer4 after update of studentAnswer4 on exam
when old.studentAnswer4 is not new.studentAnswer4
begin
    insert into scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    values ('local', '', '', 'exam', new.Eid, new.sID, new.ExamName, 'studentAnswer4', old.studentAnswer4, new.studentAnswer4);
end;
