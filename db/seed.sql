-- What a new installation needs. The school record and the first account
-- are written by the first-run set-up, so sys_school and sys_user start
-- empty, and the program opens the set-up window at its first start.

-- Four classes until the class-count window sets another number.
INSERT INTO fb_bjs (bjs) VALUES (4);

-- The five score columns, not in use until a subject is named.
INSERT INTO fb_kskm (bh, ywm, zwm) VALUES (1, 'cj1', '<自定义>');
INSERT INTO fb_kskm (bh, ywm, zwm) VALUES (2, 'cj2', '<自定义>');
INSERT INTO fb_kskm (bh, ywm, zwm) VALUES (3, 'cj3', '<自定义>');
INSERT INTO fb_kskm (bh, ywm, zwm) VALUES (4, 'cj4', '<自定义>');
INSERT INTO fb_kskm (bh, ywm, zwm) VALUES (5, 'cj5', '<自定义>');

-- The five condition columns, not in use until a condition is named.
INSERT INTO fb_tiao (bh, zdm, tjm) VALUES (1, 'tj1', '<自定义>');
INSERT INTO fb_tiao (bh, zdm, tjm) VALUES (2, 'tj2', '<自定义>');
INSERT INTO fb_tiao (bh, zdm, tjm) VALUES (3, 'tj3', '<自定义>');
INSERT INTO fb_tiao (bh, zdm, tjm) VALUES (4, 'tj4', '<自定义>');
INSERT INTO fb_tiao (bh, zdm, tjm) VALUES (5, 'tj5', '<自定义>');

-- Tables the clear-data window offers: the year's working data. The
-- configuration tables are left out, since nothing puts their rows back.
INSERT INTO pbcattbl (pbt_tnam, pbt_cmnt, pbd_fitl) VALUES ('fb_xsxx', '学生信息', 'Y');
INSERT INTO pbcattbl (pbt_tnam, pbt_cmnt, pbd_fitl) VALUES ('fb_bzrcq', '班主任抽签', 'Y');

-- The navigation bar: groups in the order of their first row, icons by
-- iconid within a group. The item 系统维护/用户管理 is shown only to
-- 超级用户 and 系统管理员.
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (1, 'varn', '学生管理', '学生信息', 'nav_students.png', 1, 'uo_varn_xsxx', 'U', '', 'T', 'dw_varn_xsxx', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (2, 'varn', '分班管理', '分班向导', 'nav_guide.png', 1, 'w_varn_guide', 'W', '', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (3, 'varn', '分班管理', '班级数设置', 'nav_classes.png', 2, 'w_setup_class', 'W', '', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (4, 'varn', '分班管理', '科目设置', 'nav_subjects.png', 3, 'w_setup_kskm', 'W', '', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (5, 'varn', '分班管理', '分班条件', 'nav_conditions.png', 4, 'w_setup_tiao', 'W', '', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (6, 'varn', '分班管理', '代码管理', 'nav_codes.png', 5, 'w_code_brow', 'W', '', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (7, 'varn', '分班管理', '先后顺序', 'nav_order.png', 6, 'w_setup_sort', 'W', '', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (8, 'varn', '分班报表', '分班结果分析', 'nav_analysis.png', 1, 'uo_varn_report', 'U', '', 'T', 'dw_varn_report', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (9, 'varn', '分班报表', '班级花名册', 'nav_roster.png', 2, 'uo_varn_report', 'U', '', 'T', 'dw_report_bjhmc', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (10, 'varn', '分班报表', '分班名单', 'nav_list.png', 3, 'uo_varn_report', 'U', '', 'T', 'dw_varn_brow', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (11, 'varn', '分班报表', '空白报表', 'nav_report.png', 4, 'uo_report', 'U', '', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (12, 'varn', '系统维护', '用户管理', 'nav_users.png', 1, 'w_user_manager', 'W', '', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (13, 'varn', '系统维护', '更改密码', 'nav_password.png', 2, 'w_change_password', 'W', '', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (14, 'varn', '系统维护', '重新登录', 'nav_login.png', 3, 'w_login', 'W', '1', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (15, 'varn', '系统维护', '更新菜单', 'nav_menu.png', 4, 'w_update_menu', 'W', '', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (16, 'varn', '系统维护', '数据备份', 'nav_backup.png', 5, 'w_backupdatabase', 'W', '', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (17, 'varn', '系统维护', '数据恢复', 'nav_restore.png', 6, 'w_restoredatabase', 'W', '', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (18, 'varn', '系统维护', '清除数据', 'nav_clean.png', 7, 'w_clean_data', 'W', '', 'T', '', '');
INSERT INTO sys_menu (bh, appname, groupname, itemname, images, iconid, objectname, objecttype, parm, show, dwname, sfmr)
    VALUES (19, 'varn', '系统维护', '关于', 'nav_about.png', 8, 'w_about', 'W', '', 'T', '', '');
