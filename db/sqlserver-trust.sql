-- The checks on score and answer writes; the spreadsheet hand-ins that the teacher's side
-- grades; the record of every score and answer write. Only the owner's login (the console,
-- examdb, examd) uses the database; the checks stay as a second line for any other login.
-- SQL Server 2016 SP1 or later (create or alter, session_context). Runs after sqlserver.sql,
-- and again on an upgrade: it creates what is missing and replaces the functions and
-- triggers, so running it twice leaves what running it once leaves.
--
-- Every name is qualified with dbo, so that nothing of a login's own default schema is read
-- in place of an exam table. The triggers and functions belong to dbo, so what they read
-- runs through ownership chaining; nothing here uses dynamic SQL.
-- Messages start with "tandrel: " in the words of the PostgreSQL script, which is how the
-- programs tell a refusal from a failure.

-- The computer a mark row was logged in from, as the server saw it (never from the client).
if col_length('dbo.mark', 'loginAddr') is null alter table dbo.mark add loginAddr nvarchar(48) collate Chinese_PRC_CI_AS;

-- The networks of a classroom's stations, e.g. "192.168.3.0/24"; empty: any address.
if col_length('dbo.classroom', 'network') is null alter table dbo.classroom add network nvarchar(1000) collate Chinese_PRC_CI_AS;

-- A spreadsheet hand-in: the station stores it, the console (or examdb grade sheets) grades it.
if object_id('dbo.sheethandin', 'U') is null create table dbo.sheethandin (
    hid int identity(1,1) primary key,
    token nvarchar(64) collate Chinese_PRC_CI_AS not null unique,
    mID int not null,
    classroom nvarchar(50) collate Chinese_PRC_CI_AS,
    sid int,
    ExamName nvarchar(255) collate Chinese_PRC_CI_AS,
    qName nvarchar(255) collate Chinese_PRC_CI_AS,
    grade nvarchar(255) collate Chinese_PRC_CI_AS,
    class nvarchar(255) collate Chinese_PRC_CI_AS,
    handedAt datetime2 not null default sysdatetime(),
    gradedAt datetime2,
    total float,
    lines nvarchar(max) collate Chinese_PRC_CI_AS
);
if not exists (select 1 from sys.indexes where name = 'sheethandin_waiting' and object_id = object_id('dbo.sheethandin')) create index sheethandin_waiting on dbo.sheethandin (hid) where gradedAt is null;
if not exists (select 1 from sys.indexes where name = 'sheethandin_mark' and object_id = object_id('dbo.sheethandin')) create index sheethandin_mark on dbo.sheethandin (mID);

-- The student's workbooks of a hand-in, as they were on the station's disk.
if object_id('dbo.sheethandinfile', 'U') is null create table dbo.sheethandinfile (
    token nvarchar(64) collate Chinese_PRC_CI_AS not null,
    filename nvarchar(255) collate Chinese_PRC_CI_AS not null,
    filevalue varbinary(max)
);
if not exists (select 1 from sys.indexes where name = 'sheethandinfile_token' and object_id = object_id('dbo.sheethandinfile')) create index sheethandinfile_token on dbo.sheethandinfile (token);

-- What a student did in a typing or file test, as the station sent it, and the grading the
-- service made of it: every such score in mark comes from one of these.
if object_id('dbo.testrecord', 'U') is null create table dbo.testrecord (
    rid int identity(1,1) primary key,
    token nvarchar(64) collate Chinese_PRC_CI_AS not null unique,
    mID int not null,
    sid int,
    ExamName nvarchar(255) collate Chinese_PRC_CI_AS,
    test nvarchar(16) not null,
    recordedAt datetime2 not null default sysdatetime(),
    record nvarchar(max),
    summary nvarchar(max) collate Chinese_PRC_CI_AS,
    lines nvarchar(max) collate Chinese_PRC_CI_AS,
    score float,
    flags nvarchar(max) collate Chinese_PRC_CI_AS
);
if not exists (select 1 from sys.indexes where name = 'testrecord_mark' and object_id = object_id('dbo.testrecord')) create index testrecord_mark on dbo.testrecord (mID);

-- What LibreOffice makes of a task's workbook or model when it saves it unchanged, made once
-- on the teacher's side; by the SHA-256 of the workbook as stored. NULL: it could not.
if object_id('dbo.sheetreading', 'U') is null create table dbo.sheetreading (
    bookHash nvarchar(64) collate Chinese_PRC_CI_AS primary key,
    reading varbinary(max)
);

-- Every write to a score, an answer or a login; only the owner reads it.
-- The time is the server's.
if object_id('dbo.scoreaudit', 'U') is null create table dbo.scoreaudit (
    aid bigint identity(1,1) primary key,
    at datetime2 not null default sysdatetime(),
    clientAddr nvarchar(48),
    login nvarchar(128),
    app nvarchar(128),
    tablename nvarchar(32),
    recordId int,
    sid int,
    ExamName nvarchar(255) collate Chinese_PRC_CI_AS,
    col nvarchar(32),
    oldValue nvarchar(max),
    newValue nvarchar(max)
);
if not exists (select 1 from sys.indexes where name = 'scoreaudit_student' and object_id = object_id('dbo.scoreaudit')) create index scoreaudit_student on dbo.scoreaudit (ExamName, sid);

-- The theory paper as a station reads it: the keys (answer, and the fill-in texts in A-D) only
-- while the classroom running that exam shows the answers. `blanks` names the fill-in blanks
-- a question has ("AB"), which is all the paper needs of them.
create or alter view dbo.stationpaper as
select c.classroom, e.Eid, e.Eorder, e.ExamName, e.sID, e.QID,
       e.studentAnswer, e.studentAnswer2, e.studentAnswer3, e.studentAnswer4,
       q.ntype, q.title, q.pic, q.score,
       case when q.ntype = 3 and k.keys = 0 then null else q.A end as A,
       case when q.ntype = 3 and k.keys = 0 then null else q.B end as B,
       case when q.ntype = 3 and k.keys = 0 then null else q.C end as C,
       case when q.ntype = 3 and k.keys = 0 then null else q.D end as D,
       case when k.keys = 1 then q.answer end as answer,
       (case when coalesce(q.A, '') <> '' then 'A' else '' end +
        case when coalesce(q.B, '') <> '' then 'B' else '' end +
        case when coalesce(q.C, '') <> '' then 'C' else '' end +
        case when coalesce(q.D, '') <> '' then 'D' else '' end) as blanks
from dbo.exam e
join dbo.questions q on q.qID = e.QID
cross join dbo.classroom c
cross apply (select case when c.showAnswer = 'T' and c.nowExam = e.ExamName then 1 else 0 end as keys) k;
go

-- Whether the current login holds the owner's rights over the tables (the console, examdb,
-- examd).
-- Ownership chaining lends a trigger the owner's access, not its identity: this still tells
-- the caller.
create or alter function dbo.tandrel_is_owner() returns bit
as
begin
    return case when is_member('db_owner') = 1 or is_srvrolemember('sysadmin') = 1 then 1 else 0 end;
end;

-- What the service said of the station it writes for (core::StationAudit): 'addr' or 'app',
-- NULL when it said nothing. Any login may set the session context, so only the owner's
-- login is believed.
create or alter function dbo.tandrel_station(@what nvarchar(16)) returns nvarchar(128)
as
begin
    declare @value nvarchar(128) = case when dbo.tandrel_is_owner() = 1
        then convert(nvarchar(128), session_context(N'tandrel.station_' + @what)) end;
    return case when @value = N'' then null else @value end;
end;

-- The writing computer: the station the service writes for, else the connection's address
-- as the server sees it; shared memory has no address.
create or alter function dbo.tandrel_client_addr() returns nvarchar(48)
as
begin
    declare @station nvarchar(48) = convert(nvarchar(48), dbo.tandrel_station(N'addr'));
    if @station is not null return @station;
    declare @addr nvarchar(48) = convert(nvarchar(48), connectionproperty('client_net_address'));
    return case when @addr is null or @addr = '<local machine>' then 'local' else @addr end;
end;

-- Whether the student's mark row of that exam is logged in from the writing computer.
create or alter function dbo.tandrel_bound(@student int, @exam nvarchar(255)) returns bit
as
begin
    return case when exists (select 1 from dbo.mark m
                             where m.sid = @student and m.ExamName = @exam
                               and coalesce(m.loginIP, '') <> '' and m.loginAddr = dbo.tandrel_client_addr())
                then 1 else 0 end;
end;

create or alter function dbo.tandrel_exam_open(@exam nvarchar(255)) returns bit
as
begin
    return case when exists (select 1 from dbo.classroom where nowExam = @exam and begintest = N'开始')
                then 1 else 0 end;
end;

-- After the update, since T-SQL has no row trigger before it: a refusal rolls the statement
-- back. The login's address is set for every login, the checks only for a login other than
-- the owner's.
create or alter trigger dbo.mark_check on dbo.mark after update
as
begin
    set nocount on;
    -- Its own update of loginAddr must not check again.
    if trigger_nestlevel(object_id('dbo.mark_check')) > 1 return;
    declare @addr nvarchar(48) = dbo.tandrel_client_addr();
    update m set loginAddr = case when coalesce(i.loginIP, '') = '' then null else @addr end
    from dbo.mark m
    join inserted i on i.mID = m.mID
    join deleted d on d.mID = i.mID
    where (i.loginIP <> d.loginIP or (i.loginIP is null and d.loginIP is not null) or (i.loginIP is not null and d.loginIP is null))
       or (i.logindatetime <> d.logindatetime or (i.logindatetime is null and d.logindatetime is not null) or (i.logindatetime is not null and d.logindatetime is null));
    if dbo.tandrel_is_owner() = 1 return;
    if exists (select 1 from inserted i join deleted d on d.mID = i.mID
               where (d.mEnglist is not null and (i.mEnglist is null or i.mEnglist <> d.mEnglist))
                  or (d.mChinese is not null and (i.mChinese is null or i.mChinese <> d.mChinese))
                  or (d.mSystem is not null and (i.mSystem is null or i.mSystem <> d.mSystem)))
        throw 50001, 'tandrel: score already stored', 1;
    -- Every stored score was empty before (refused above), so a change is a score written now.
    if exists (select 1 from inserted i join deleted d on d.mID = i.mID
               where ((d.mEnglist is null and i.mEnglist is not null)
                      or (d.mChinese is null and i.mChinese is not null)
                      or (d.mSystem is null and i.mSystem is not null))
                 and dbo.tandrel_exam_open(d.ExamName) = 0)
        throw 50001, 'tandrel: exam not open', 1;
    if exists (select 1 from inserted i join deleted d on d.mID = i.mID
               where ((d.mEnglist is null and i.mEnglist is not null)
                      or (d.mChinese is null and i.mChinese is not null)
                      or (d.mSystem is null and i.mSystem is not null))
                 and (coalesce(d.loginIP, '') = '' or d.loginAddr is null or d.loginAddr <> @addr))
        throw 50001, 'tandrel: student not bound to this computer', 1;
end;

create or alter trigger dbo.exam_check on dbo.exam after update
as
begin
    set nocount on;
    if dbo.tandrel_is_owner() = 1 return;
    if exists (select 1 from deleted d where dbo.tandrel_bound(d.sID, d.ExamName) = 0)
        throw 50001, 'tandrel: student not bound to this computer', 1;
end;

-- Whose hand-in it is comes from the mark row and the classroom row, not from the station:
-- the rows are written here in place of the station's insert.
create or alter trigger dbo.sheethandin_check on dbo.sheethandin instead of insert
as
begin
    set nocount on;
    declare @owner bit = dbo.tandrel_is_owner();
    declare @addr nvarchar(48) = dbo.tandrel_client_addr();
    if exists (select 1 from inserted i where not exists (select 1 from dbo.mark m where m.mID = i.mID))
        throw 50001, 'tandrel: no mark row', 1;
    if @owner = 0 and exists (select 1 from inserted i
                              join dbo.mark m on m.mID = i.mID
                              left join dbo.classroom c on c.classroom = i.classroom
                              where c.classroom is null or c.nowExam is null or c.nowExam <> m.ExamName
                                 or c.begintest is null or c.begintest <> N'开始')
        throw 50001, 'tandrel: exam not open', 1;
    if @owner = 0 and exists (select 1 from inserted i join dbo.mark m on m.mID = i.mID where m.mExcel is not null)
        throw 50001, 'tandrel: score already stored', 1;
    if @owner = 0 and exists (select 1 from inserted i join dbo.mark m on m.mID = i.mID
                              where coalesce(m.loginIP, '') = '' or m.loginAddr is null or m.loginAddr <> @addr)
        throw 50001, 'tandrel: student not bound to this computer', 1;
    insert into dbo.sheethandin (token, mID, classroom, sid, ExamName, qName, grade, class, handedAt, gradedAt, total, lines)
    select i.token, i.mID, i.classroom, m.sid, m.ExamName,
           case when @owner = 1 then coalesce(i.qName, c.nowSheetTask) else c.nowSheetTask end,
           case when @owner = 1 then coalesce(i.grade, c.nowgrade) else c.nowgrade end,
           case when @owner = 1 then coalesce(i.class, c.nowClass) else c.nowClass end,
           case when @owner = 1 then coalesce(i.handedAt, sysdatetime()) else sysdatetime() end,
           case when @owner = 1 then i.gradedAt end,
           case when @owner = 1 then i.total end,
           case when @owner = 1 then i.lines end
    from inserted i
    join dbo.mark m on m.mID = i.mID
    left join dbo.classroom c on c.classroom = i.classroom;
end;

create or alter trigger dbo.sheethandinfile_check on dbo.sheethandinfile after insert
as
begin
    set nocount on;
    if dbo.tandrel_is_owner() = 1 return;
    if exists (select 1 from inserted i
               where not exists (select 1 from dbo.sheethandin h join dbo.mark m on m.mID = h.mID
                                 where h.token = i.token and h.gradedAt is null
                                   and coalesce(m.loginIP, '') <> '' and m.loginAddr = dbo.tandrel_client_addr()))
        throw 50001, 'tandrel: student not bound to this computer', 1;
end;

-- The record. The insert into dbo.scoreaudit runs through ownership chaining (the trigger and the
-- table have the same owner).
create or alter trigger dbo.mark_audit on dbo.mark after update
as
begin
    set nocount on;
    insert into dbo.scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    select dbo.tandrel_client_addr(), original_login(), coalesce(dbo.tandrel_station(N'app'), app_name()), 'mark', i.mID, i.sid, i.ExamName, v.col, v.o, v.n
    from inserted i
    join deleted d on d.mID = i.mID
    cross apply (values ('mEnglist', cast(d.mEnglist as nvarchar(max)), cast(i.mEnglist as nvarchar(max))),
                        ('mChinese', cast(d.mChinese as nvarchar(max)), cast(i.mChinese as nvarchar(max))),
                        ('mLiLun', cast(d.mLiLun as nvarchar(max)), cast(i.mLiLun as nvarchar(max))),
                        ('mSystem', cast(d.mSystem as nvarchar(max)), cast(i.mSystem as nvarchar(max))),
                        ('mExcel', cast(d.mExcel as nvarchar(max)), cast(i.mExcel as nvarchar(max))),
                        ('loginIP', cast(d.loginIP as nvarchar(max)), cast(i.loginIP as nvarchar(max)))) v(col, o, n)
    where v.o <> v.n or (v.o is null and v.n is not null) or (v.o is not null and v.n is null);
end;

create or alter trigger dbo.exam_audit on dbo.exam after update
as
begin
    set nocount on;
    insert into dbo.scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    select dbo.tandrel_client_addr(), original_login(), coalesce(dbo.tandrel_station(N'app'), app_name()), 'exam', i.Eid, i.sID, i.ExamName, v.col, v.o, v.n
    from inserted i
    join deleted d on d.Eid = i.Eid
    cross apply (values ('studentAnswer', cast(d.studentAnswer as nvarchar(max)), cast(i.studentAnswer as nvarchar(max))),
                        ('studentAnswer2', cast(d.studentAnswer2 as nvarchar(max)), cast(i.studentAnswer2 as nvarchar(max))),
                        ('studentAnswer3', cast(d.studentAnswer3 as nvarchar(max)), cast(i.studentAnswer3 as nvarchar(max))),
                        ('studentAnswer4', cast(d.studentAnswer4 as nvarchar(max)), cast(i.studentAnswer4 as nvarchar(max)))) v(col, o, n)
    where v.o <> v.n or (v.o is null and v.n is not null) or (v.o is not null and v.n is null);
end;

-- SQL Server has no counterpart of sheethandin_notify (PostgreSQL's LISTEN/NOTIFY): there the
-- console and the waiting station ask for new and graded hand-ins on a timer.

-- Stations no longer have a login of their own: an earlier version's grant procedure goes
-- (examdb station-login revoke takes back what it gave).
drop procedure if exists dbo.tandrel_grant_station;
