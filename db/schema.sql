-- The tables of the class-division system. One script for SQLite and
-- PostgreSQL: long -> INTEGER, decimal(n) -> NUMERIC(12,n),
-- char(n) -> VARCHAR(n), long text -> TEXT.

-- Students of the intake.
CREATE TABLE fb_xsxx (
    bh      INTEGER NOT NULL,
    ksh     INTEGER,
    fzbh    INTEGER,
    class   INTEGER,
    zdbj    INTEGER,
    xuehao  INTEGER,
    name    VARCHAR(30),
    sex     INTEGER,
    zcj     NUMERIC(12,2),
    cj1     NUMERIC(12,2),
    cj2     NUMERIC(12,2),
    cj3     NUMERIC(12,2),
    cj4     NUMERIC(12,2),
    cj5     NUMERIC(12,2),
    tj1     INTEGER,
    tj2     INTEGER,
    tj3     INTEGER,
    tj4     INTEGER,
    tj5     INTEGER,
    byxx    VARCHAR(100),
    lxdz    VARCHAR(100),
    lxdh    VARCHAR(30),
    lxr     VARCHAR(30),
    bz      VARCHAR(200),
    chr1    VARCHAR(30),
    chr2    VARCHAR(30),
    chr3    VARCHAR(30),
    chr4    VARCHAR(30),
    chr5    VARCHAR(30),
    num1    INTEGER,
    num2    INTEGER,
    num3    INTEGER,
    num4    INTEGER,
    num5    INTEGER,
    PRIMARY KEY (bh)
);

-- The number of classes: one row.
CREATE TABLE fb_bjs (
    bjs     INTEGER
);

-- Head-teacher lots: group -> class.
CREATE TABLE fb_bzrcq (
    fzbh    INTEGER NOT NULL,
    bjbh    INTEGER,
    PRIMARY KEY (fzbh)
);

-- Names of the five division conditions.
CREATE TABLE fb_tiao (
    bh      INTEGER NOT NULL,
    zdm     VARCHAR(10),
    tjm     VARCHAR(20),
    PRIMARY KEY (bh)
);

-- Value lists of the conditions.
CREATE TABLE sys_code (
    bh      INTEGER NOT NULL,
    code    VARCHAR(30),
    xh      INTEGER,
    name    VARCHAR(60),
    PRIMARY KEY (bh)
);

-- Names of the five examination subjects.
CREATE TABLE fb_kskm (
    bh      INTEGER NOT NULL,
    ywm     VARCHAR(10),
    zwm     VARCHAR(20),
    PRIMARY KEY (bh)
);

-- Sort keys of the division.
CREATE TABLE sys_sort (
    xh      INTEGER NOT NULL,
    ywm     VARCHAR(20),
    zwm     VARCHAR(20),
    sort    VARCHAR(10),
    PRIMARY KEY (xh)
);

-- User accounts.
CREATE TABLE sys_user (
    username    VARCHAR(30) NOT NULL,
    truename    VARCHAR(30),
    userstatus  VARCHAR(30),
    password    VARCHAR(255),
    module      TEXT,
    userright   TEXT,
    usertag     VARCHAR(10),
    describe    VARCHAR(255),
    PRIMARY KEY (username)
);

-- The navigation table.
CREATE TABLE sys_menu (
    bh          INTEGER NOT NULL,
    appname     VARCHAR(10),
    groupname   VARCHAR(60),
    itemname    VARCHAR(60),
    images      VARCHAR(60),
    iconid      INTEGER,
    objectname  VARCHAR(60),
    objecttype  VARCHAR(5),
    parm        VARCHAR(200),
    show        VARCHAR(2),
    dwname      VARCHAR(100),
    sfmr        VARCHAR(2),
    PRIMARY KEY (bh)
);

-- The school record: one row.
CREATE TABLE sys_school (
    xxmc        VARCHAR(60) NOT NULL,
    charge      VARCHAR(30),
    phone       VARCHAR(30),
    fax         VARCHAR(30),
    address     VARCHAR(100),
    postcode    VARCHAR(30),
    e_mail      VARCHAR(255),
    www         VARCHAR(255),
    PRIMARY KEY (xxmc)
);

-- Column display plans.
CREATE TABLE pub_showplan (
    bh          INTEGER NOT NULL,
    planname    VARCHAR(100),
    xh          INTEGER,
    fieldcn     VARCHAR(30),
    fielden     VARCHAR(30),
    show        VARCHAR(2),
    PRIMARY KEY (bh)
);

-- Code lists of the code entry grids; a name appears once per code type.
CREATE TABLE pub_code (
    bh          INTEGER NOT NULL,
    xh          INTEGER,
    codetype    VARCHAR(60),
    codename    VARCHAR(255),
    sfmr        VARCHAR(2),
    PRIMARY KEY (bh),
    UNIQUE (codetype, codename)
);

-- Catalog of the tables the clear-data window offers.
CREATE TABLE pbcattbl (
    pbt_tnam    VARCHAR(129) NOT NULL,
    pbt_cmnt    VARCHAR(254),
    pbd_fitl    VARCHAR(1),
    PRIMARY KEY (pbt_tnam)
);

-- Source of the generic one-column lists, whose SELECT is always replaced.
CREATE TABLE pbcatvld (
    pbv_name    VARCHAR(30) NOT NULL,
    pbv_cntr    INTEGER,
    PRIMARY KEY (pbv_name)
);
