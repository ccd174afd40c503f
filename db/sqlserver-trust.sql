-- What a station login may do, checked by the server; the spreadsheet hand-ins that the
-- teacher's side grades; the record of every score and answer write. SQL Server 2016 SP1 or
-- later (create or alter). Runs after sqlserver.sql, and again on an upgrade: it creates what
-- is missing and replaces the functions, triggers and the procedure, so running it twice
-- leaves what running it once leaves.
--
-- The triggers and functions belong to the owner of the tables (dbo), so what they read and
-- write runs through ownership chaining: a station needs no right on scoreaudit, classroom's
-- columns or the functions. That holds only for static statements, so nothing here that a
-- station sets off uses dynamic SQL.
-- Messages start with "tandrel: " in the words of the PostgreSQL script, which is how the
-- programs tell a refusal from a failure.

-- The computer a mark row was logged in from, as the server saw it (never from the client).
if col_length('mark', 'loginAddr') is null alter table mark add loginAddr nvarchar(48) collate Chinese_PRC_CI_AS;

-- A spreadsheet hand-in: the station stores it, the console (or examdb grade sheets) grades it.
if object_id('sheethandin', 'U') is null create table sheethandin (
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
if not exists (select 1 from sys.indexes where name = 'sheethandin_waiting' and object_id = object_id('sheethandin')) create index sheethandin_waiting on sheethandin (hid) where gradedAt is null;
if not exists (select 1 from sys.indexes where name = 'sheethandin_mark' and object_id = object_id('sheethandin')) create index sheethandin_mark on sheethandin (mID);

-- The student's workbooks of a hand-in, as they were on the station's disk.
if object_id('sheethandinfile', 'U') is null create table sheethandinfile (
    token nvarchar(64) collate Chinese_PRC_CI_AS not null,
    filename nvarchar(255) collate Chinese_PRC_CI_AS not null,
    filevalue varbinary(max)
);
if not exists (select 1 from sys.indexes where name = 'sheethandinfile_token' and object_id = object_id('sheethandinfile')) create index sheethandinfile_token on sheethandinfile (token);

-- What LibreOffice makes of a task's workbook or model when it saves it unchanged, made once
-- on the teacher's side; by the SHA-256 of the workbook as stored. NULL: it could not.
if object_id('sheetreading', 'U') is null create table sheetreading (
    bookHash nvarchar(64) collate Chinese_PRC_CI_AS primary key,
    reading varbinary(max)
);

-- Every write to a score, an answer or a login; stations can neither read nor change it.
-- The time is the server's.
if object_id('scoreaudit', 'U') is null create table scoreaudit (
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
if not exists (select 1 from sys.indexes where name = 'scoreaudit_student' and object_id = object_id('scoreaudit')) create index scoreaudit_student on scoreaudit (ExamName, sid);

-- The theory paper as a station reads it: the keys (answer, and the fill-in texts in A-D) only
-- while the classroom running that exam shows the answers. `blanks` names the fill-in blanks
-- a question has ("AB"), which is all the paper needs of them. "create or alter" keeps the
-- station's grant on it.
create or alter view stationpaper as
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
from exam e
join questions q on q.qID = e.QID
cross join classroom c
cross apply (select case when c.showAnswer = 'T' and c.nowExam = e.ExamName then 1 else 0 end as keys) k;
go

-- Whether the current login holds the owner's rights over the tables (the console, examdb).
-- Ownership chaining lends a trigger the owner's access, not its identity: this still tells
-- the caller.
create or alter function tandrel_is_owner() returns bit
as
begin
    return case when is_member('db_owner') = 1 or is_srvrolemember('sysadmin') = 1 then 1 else 0 end;
end;

-- The writing computer as the server sees it; shared memory has no address.
create or alter function tandrel_client_addr() returns nvarchar(48)
as
begin
    declare @addr nvarchar(48) = convert(nvarchar(48), connectionproperty('client_net_address'));
    return case when @addr is null or @addr = '<local machine>' then 'local' else @addr end;
end;

-- Whether the student's mark row of that exam is logged in from the writing computer.
create or alter function tandrel_bound(@student int, @exam nvarchar(255)) returns bit
as
begin
    return case when exists (select 1 from mark m
                             where m.sid = @student and m.ExamName = @exam
                               and coalesce(m.loginIP, '') <> '' and m.loginAddr = dbo.tandrel_client_addr())
                then 1 else 0 end;
end;

create or alter function tandrel_exam_open(@exam nvarchar(255)) returns bit
as
begin
    return case when exists (select 1 from classroom where nowExam = @exam and begintest = N'开始')
                then 1 else 0 end;
end;

-- After the update, since T-SQL has no row trigger before it: a refusal rolls the statement
-- back. The login's address is set for every login, the checks only for a station.
create or alter trigger mark_check on mark after update
as
begin
    set nocount on;
    -- Its own update of loginAddr must not check again.
    if trigger_nestlevel(object_id('mark_check')) > 1 return;
    declare @addr nvarchar(48) = dbo.tandrel_client_addr();
    update m set loginAddr = case when coalesce(i.loginIP, '') = '' then null else @addr end
    from mark m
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

create or alter trigger exam_check on exam after update
as
begin
    set nocount on;
    if dbo.tandrel_is_owner() = 1 return;
    if exists (select 1 from deleted d where dbo.tandrel_bound(d.sID, d.ExamName) = 0)
        throw 50001, 'tandrel: student not bound to this computer', 1;
end;

-- Whose hand-in it is comes from the mark row and the classroom row, not from the station:
-- the rows are written here in place of the station's insert.
create or alter trigger sheethandin_check on sheethandin instead of insert
as
begin
    set nocount on;
    declare @owner bit = dbo.tandrel_is_owner();
    declare @addr nvarchar(48) = dbo.tandrel_client_addr();
    if exists (select 1 from inserted i where not exists (select 1 from mark m where m.mID = i.mID))
        throw 50001, 'tandrel: no mark row', 1;
    if @owner = 0 and exists (select 1 from inserted i
                              join mark m on m.mID = i.mID
                              left join classroom c on c.classroom = i.classroom
                              where c.classroom is null or c.nowExam is null or c.nowExam <> m.ExamName
                                 or c.begintest is null or c.begintest <> N'开始')
        throw 50001, 'tandrel: exam not open', 1;
    if @owner = 0 and exists (select 1 from inserted i join mark m on m.mID = i.mID where m.mExcel is not null)
        throw 50001, 'tandrel: score already stored', 1;
    if @owner = 0 and exists (select 1 from inserted i join mark m on m.mID = i.mID
                              where coalesce(m.loginIP, '') = '' or m.loginAddr is null or m.loginAddr <> @addr)
        throw 50001, 'tandrel: student not bound to this computer', 1;
    insert into sheethandin (token, mID, classroom, sid, ExamName, qName, grade, class, handedAt, gradedAt, total, lines)
    select i.token, i.mID, i.classroom, m.sid, m.ExamName,
           case when @owner = 1 then coalesce(i.qName, c.nowSheetTask) else c.nowSheetTask end,
           case when @owner = 1 then coalesce(i.grade, c.nowgrade) else c.nowgrade end,
           case when @owner = 1 then coalesce(i.class, c.nowClass) else c.nowClass end,
           case when @owner = 1 then coalesce(i.handedAt, sysdatetime()) else sysdatetime() end,
           case when @owner = 1 then i.gradedAt end,
           case when @owner = 1 then i.total end,
           case when @owner = 1 then i.lines end
    from inserted i
    join mark m on m.mID = i.mID
    left join classroom c on c.classroom = i.classroom;
end;

create or alter trigger sheethandinfile_check on sheethandinfile after insert
as
begin
    set nocount on;
    if dbo.tandrel_is_owner() = 1 return;
    if exists (select 1 from inserted i
               where not exists (select 1 from sheethandin h join mark m on m.mID = h.mID
                                 where h.token = i.token and h.gradedAt is null
                                   and coalesce(m.loginIP, '') <> '' and m.loginAddr = dbo.tandrel_client_addr()))
        throw 50001, 'tandrel: student not bound to this computer', 1;
end;

-- The record. The insert into scoreaudit runs through ownership chaining (the trigger and the
-- table have the same owner), so it needs no right of the station's.
create or alter trigger mark_audit on mark after update
as
begin
    set nocount on;
    insert into scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    select dbo.tandrel_client_addr(), original_login(), app_name(), 'mark', i.mID, i.sid, i.ExamName, v.col, v.o, v.n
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

create or alter trigger exam_audit on exam after update
as
begin
    set nocount on;
    insert into scoreaudit (clientAddr, login, app, tablename, recordId, sid, ExamName, col, oldValue, newValue)
    select dbo.tandrel_client_addr(), original_login(), app_name(), 'exam', i.Eid, i.sID, i.ExamName, v.col, v.o, v.n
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

-- Exactly the rights of a station: what student, FileTask and SheetTask read and write.
-- Everything else the user had in this database (object, schema and database rights, granted
-- or denied, and role memberships) is taken back first, so granting twice leaves the same rights as granting once.
-- SQL Server grants INSERT only on whole tables; sheethandin's trigger sets every column but
-- token, mID and classroom for a station. The name is quoted wherever it becomes SQL.
create or alter procedure tandrel_grant_station @login sysname
as
begin
    set nocount on;
    declare @msg nvarchar(2048);
    if not exists (select 1 from sys.database_principals where name = @login and type in ('S', 'U', 'G', 'E', 'X'))
    begin
        set @msg = N'tandrel: no such login: ' + @login;
        throw 50001, @msg, 1;
    end
    if @login = 'dbo' or is_rolemember('db_owner', @login) = 1
    begin
        set @msg = N'tandrel: login owns the tables: ' + @login;
        throw 50001, @msg, 1;
    end
    declare @who nvarchar(300) = quotename(@login);
    declare @sql nvarchar(max) = N'';
    select @sql = @sql + N'revoke ' + p.permission_name
                  + case when p.minor_id > 0 then N' (' + quotename(c.name) + N')' else N'' end
                  + N' on ' + quotename(schema_name(o.schema_id)) + N'.' + quotename(o.name)
                  + N' from ' + @who
                  + case when p.state = 'W' then N' cascade; ' else N'; ' end
    from sys.database_permissions p
    join sys.database_principals u on u.principal_id = p.grantee_principal_id
    join sys.objects o on o.object_id = p.major_id
    left join sys.columns c on c.object_id = p.major_id and c.column_id = p.minor_id
    where u.name = @login and p.class = 1;
    select @sql = @sql + N'revoke ' + p.permission_name + N' on schema::' + quotename(schema_name(p.major_id))
                  + N' from ' + @who
                  + case when p.state = 'W' then N' cascade; ' else N'; ' end
    from sys.database_permissions p
    join sys.database_principals u on u.principal_id = p.grantee_principal_id
    where u.name = @login and p.class = 3;
    select @sql = @sql + N'revoke ' + p.permission_name + N' from ' + @who
                  + case when p.state = 'W' then N' cascade; ' else N'; ' end
    from sys.database_permissions p
    join sys.database_principals u on u.principal_id = p.grantee_principal_id
    where u.name = @login and p.class = 0 and p.permission_name <> 'CONNECT';
    select @sql = @sql + N'alter role ' + quotename(r.name) + N' drop member ' + @who + N'; '
    from sys.database_role_members m
    join sys.database_principals r on r.principal_id = m.role_principal_id
    join sys.database_principals u on u.principal_id = m.member_principal_id
    where u.name = @login;
    exec sp_executesql @sql;
    set @sql = N'grant select on students to ' + @who + N'; '
             + N'grant select on mark to ' + @who + N'; '
             + N'grant select on exam to ' + @who + N'; '
             + N'grant select on classroom to ' + @who + N'; '
             + N'grant select on article to ' + @who + N'; '
             + N'grant select on wintest to ' + @who + N'; '
             + N'grant select on stationpaper to ' + @who + N'; '
             + N'grant select (qid, qName, qtype, qtitle, Testfilename, Testfilevalue, score) on sheettask to ' + @who + N'; '
             + N'grant update (loginIP, logindatetime, mEnglist, mChinese, mSystem) on mark to ' + @who + N'; '
             + N'grant update (studentAnswer, studentAnswer2, studentAnswer3, studentAnswer4) on exam to ' + @who + N'; '
             + N'grant insert on sheethandin to ' + @who + N'; '
             + N'grant select (hid, token, mID, sid, ExamName, qName, handedAt, gradedAt, total, lines) on sheethandin to ' + @who + N'; '
             + N'grant insert on sheethandinfile to ' + @who + N'; ';
    exec sp_executesql @sql;
end;
