-- The shipped remote schema under two users, A and B, and the anonymous role. Each transaction
-- stands for one request of the table interface: claims and role set locally, then statements.
\set ON_ERROR_STOP on
\set QUIET on

insert into auth.users (id, email) values
    (qa.user_id('a'), 'a@example.com'),
    (qa.user_id('b'), 'b@example.com');

-- The catalogues, maintained by the service's owner.
insert into public.roaster_presets (id, name, manufacturer, model, source, controller_type, channels)
values ('preset-builtin', 'Catalogue preset', 'Maker', 'M1', 'built-in', 's7', '[{"name": "BT", "start": 0}]');
insert into public.manufacturers (id, name, country) values ('maker-1', 'Maker', 'KR');
insert into public.roastery_user (user_id, roastery_id) values
    (qa.user_id('a'), 'roastery-1'),
    (qa.user_id('b'), 'roastery-1');
insert into public.product_master (product_id, roastery_id, product_name, product_code, display_order) values
    ('product-1', 'roastery-1', 'House blend', 'HB', 1),
    ('product-other', 'roastery-2', 'Not a member''s', null, 1);

\echo 'A writes a row into every table through its own policies and the push functions'
begin;
select qa.act_as('a');
select qa.expect('A inserts settings', qa.outcome($q$
    insert into public.general_settings (user_id, theme_mode, drying_phase, chart_settings)
    values (auth.uid(), 'light', '{"min": 30, "max": 150, "color": "#4ade80"}', '{"bgOpacity": 0.4}')$q$), 'rows 1');
select qa.expect('A inserts a roaster', qa.outcome($q$
    insert into public.roasters (id, user_id, name, manufacturer, model, capacity, is_active, register_map)
    values ('roaster-a', auth.uid(), 'Drum 1', 'Maker', 'M1', 5, true, '{"sensors": []}')$q$), 'rows 1');
select qa.expect('A inserts a user preset', qa.outcome($q$
    insert into public.roaster_presets (id, user_id, name, manufacturer, model, source, channels)
    values ('preset-a', auth.uid(), 'My preset', 'Maker', 'M1', 'user', '[]')$q$), 'rows 1');
select qa.expect('A announces a live session', qa.outcome($q$
    insert into public.live_roast_sessions (session_id, user_id, source_device, status)
    values ('session-a', auth.uid(), 'desktop', 'active')$q$), 'rows 1');
select qa.expect('A pushes a profile with a trigger', qa.outcome($q$
    select public.push_profiles('[{"profile": {"id": "profile-a", "name": "Washed Kenya",
        "charge_temp": 200, "turning_point_temp": 95, "first_crack_temp": 196, "drop_temp": 212,
        "total_time": 600, "drying_phase_end": 240, "mailard_phase_end": 480, "development_time": 120,
        "use_rpm": false, "product_id": "product-1", "product_name": "House blend",
        "curve_points_json": [{"timestamp": 0, "targetBt": 200}],
        "updated_at": "2026-12-01T10:00:00.000Z"},
      "triggers": [{"id": "trigger-a1", "name": "Air up", "enabled": true, "before_tp": false,
        "persist_after_stop": false, "conditions": [{"type": "bt", "value": 150}],
        "actions": [{"type": "air", "value": 60}], "display_order": 0}]}]')$q$), 'rows 1');
select qa.expect('A pushes a replayed batch with events and phases', qa.outcome($q$
    select public.push_sessions('[{"session": {"id": "replay-1765900000000", "bean_id": "",
        "roaster_id": "roaster-a", "start_time": "2026-12-01T09:00:00Z", "charge_temp": 0,
        "charge_weight": 0, "name": "Morning", "notes": null, "product_id": "product-1",
        "product_name": "House blend", "data_points_json": "[[0,180.5,220.1]]",
        "control_events_json": "[]", "created_at": "2026-12-01T09:00:00Z",
        "updated_at": "2026-12-01T09:12:00.123Z"},
      "events": [{"event_type": "charge", "time": 0, "bt": 200, "et": 230, "auto": true},
                 {"event_type": "drop", "time": 600, "bt": 212, "et": null, "auto": false}],
      "phases": [{"phase": "drying", "start_time": 0, "end_time": 240, "duration": 240, "percentage": 40}]}]')$q$),
    'rows 1');
select qa.expect('A reads its own batch', qa.outcome($q$
    select 1 from public.roast_sessions where id = 'replay-1765900000000' and user_id = auth.uid()$q$), 'rows 1');
select qa.expect('A updates its own roaster', qa.outcome($q$
    update public.roasters set name = 'Drum One' where id = 'roaster-a'$q$), 'rows 1');
select qa.expect('A hangs another event under its own batch', qa.outcome($q$
    insert into public.roast_events (session_id, user_id, event_type, time)
    values ('replay-1765900000000', auth.uid(), 'tp', 90)$q$), 'rows 1');
select qa.expect('A deletes its own event', qa.outcome($q$
    delete from public.roast_events where event_type = 'tp'$q$), 'rows 1');
commit;

create temporary table a_rows (what text, select_a text, update_a text, delete_a text, insert_as_a text);
insert into a_rows values
    ('settings',
     $q$select 1 from public.general_settings$q$,
     $q$update public.general_settings set theme_mode = 'dark'$q$,
     $q$delete from public.general_settings$q$,
     $q$insert into public.general_settings (user_id) values ('aaaaaaaa-0000-4000-8000-00000000000a')$q$),
    ('roasters',
     $q$select 1 from public.roasters where id = 'roaster-a'$q$,
     $q$update public.roasters set name = 'stolen' where id = 'roaster-a'$q$,
     $q$delete from public.roasters where id = 'roaster-a'$q$,
     $q$insert into public.roasters (id, user_id, name) values ('roaster-x', 'aaaaaaaa-0000-4000-8000-00000000000a', 'x')$q$),
    ('user presets',
     $q$select 1 from public.roaster_presets where id = 'preset-a'$q$,
     $q$update public.roaster_presets set name = 'stolen' where id = 'preset-a'$q$,
     $q$delete from public.roaster_presets where id = 'preset-a'$q$,
     $q$insert into public.roaster_presets (id, user_id, name, source) values ('preset-x', 'aaaaaaaa-0000-4000-8000-00000000000a', 'x', 'user')$q$),
    ('profiles',
     $q$select 1 from public.roast_profiles where id = 'profile-a'$q$,
     $q$update public.roast_profiles set name = 'stolen' where id = 'profile-a'$q$,
     $q$delete from public.roast_profiles where id = 'profile-a'$q$,
     $q$insert into public.roast_profiles (id, user_id, name, charge_temp, turning_point_temp, first_crack_temp,
            drop_temp, total_time, drying_phase_end, mailard_phase_end, development_time)
        values ('profile-x', 'aaaaaaaa-0000-4000-8000-00000000000a', 'x', 1, 1, 1, 1, 1, 1, 1, 1)$q$),
    ('triggers',
     $q$select 1 from public.profile_triggers where profile_id = 'profile-a'$q$,
     $q$update public.profile_triggers set enabled = false where profile_id = 'profile-a'$q$,
     $q$delete from public.profile_triggers where profile_id = 'profile-a'$q$,
     $q$insert into public.profile_triggers (id, profile_id, user_id, name)
        values ('trigger-x', 'profile-a', 'aaaaaaaa-0000-4000-8000-00000000000a', 'x')$q$),
    ('batches',
     $q$select 1 from public.roast_sessions where id = 'replay-1765900000000'$q$,
     $q$update public.roast_sessions set deleted_at = now() where id = 'replay-1765900000000'$q$,
     $q$delete from public.roast_sessions where id = 'replay-1765900000000'$q$,
     $q$insert into public.roast_sessions (id, user_id, start_time)
        values ('batch-x', 'aaaaaaaa-0000-4000-8000-00000000000a', now())$q$),
    ('events',
     $q$select 1 from public.roast_events where session_id = 'replay-1765900000000'$q$,
     $q$update public.roast_events set time = 1 where session_id = 'replay-1765900000000'$q$,
     $q$delete from public.roast_events where session_id = 'replay-1765900000000'$q$,
     $q$insert into public.roast_events (session_id, user_id, event_type, time)
        values ('replay-1765900000000', 'aaaaaaaa-0000-4000-8000-00000000000a', 'tp', 1)$q$),
    ('phases',
     $q$select 1 from public.roast_phases where session_id = 'replay-1765900000000'$q$,
     $q$update public.roast_phases set duration = 1 where session_id = 'replay-1765900000000'$q$,
     $q$delete from public.roast_phases where session_id = 'replay-1765900000000'$q$,
     $q$insert into public.roast_phases (session_id, user_id, phase, start_time, end_time, duration, percentage)
        values ('replay-1765900000000', 'aaaaaaaa-0000-4000-8000-00000000000a', 'maillard', 1, 2, 1, 1)$q$),
    ('live sessions',
     $q$select 1 from public.live_roast_sessions where session_id = 'session-a'$q$,
     $q$update public.live_roast_sessions set status = 'handed_off' where session_id = 'session-a'$q$,
     $q$delete from public.live_roast_sessions where session_id = 'session-a'$q$,
     $q$insert into public.live_roast_sessions (session_id, user_id) values ('session-x', 'aaaaaaaa-0000-4000-8000-00000000000a')$q$);
grant select on a_rows to authenticated, anon;

\echo 'A sees each of its rows; B reads, changes, deletes, forges and truncates none of them'
create temporary table fingerprint_before as select qa.fingerprint() as value;
begin;
select qa.act_as('a');
select qa.expect('A reads its ' || what, qa.outcome(select_a), 'rows 1') from a_rows where what <> 'events';
select qa.expect('A reads its events', qa.outcome(select_a), 'rows 2') from a_rows where what = 'events';
rollback;
begin;
select qa.act_as('b');
select qa.expect('B reads A''s ' || what, qa.outcome(select_a), 'rows 0') from a_rows;
select qa.expect('B updates A''s ' || what, qa.outcome(update_a), 'rows 0') from a_rows;
select qa.expect('B deletes A''s ' || what, qa.outcome(delete_a), 'rows 0') from a_rows;
select qa.expect('B inserts a row owned by A into ' || what, qa.outcome(insert_as_a), 'error 42501') from a_rows;
select qa.expect('B truncates ' || t, qa.outcome(format('truncate public.%I cascade', t)), 'error 42501')
from unnest(array['general_settings', 'roasters', 'roaster_presets', 'roast_profiles', 'profile_triggers',
                  'roast_sessions', 'roast_events', 'roast_phases', 'live_roast_sessions', 'manufacturers',
                  'roastery_user', 'product_master']) as t;
commit;

\echo 'B cannot take over A''s ids, nor hang children under A''s batch or profile'
create temporary table takeovers (what text, statement text, expected text);
insert into takeovers values
    ('insert of A''s roaster id', $q$insert into public.roasters (id, user_id, name) values ('roaster-a', auth.uid(), 'mine')$q$, '23505'),
    ('upsert of A''s roaster id', $q$insert into public.roasters (id, user_id, name) values ('roaster-a', auth.uid(), 'mine')
        on conflict (id) do update set name = excluded.name, user_id = excluded.user_id$q$, '42501'),
    ('upsert of A''s preset id', $q$insert into public.roaster_presets (id, user_id, name) values ('preset-a', auth.uid(), 'mine')
        on conflict (id) do update set name = excluded.name$q$, '42501'),
    ('upsert of A''s batch id', $q$insert into public.roast_sessions (id, user_id, start_time) values ('replay-1765900000000', auth.uid(), now())
        on conflict (id) do update set notes = 'mine'$q$, '42501'),
    ('upsert of A''s settings row', $q$insert into public.general_settings (user_id) values ('aaaaaaaa-0000-4000-8000-00000000000a')
        on conflict (user_id) do update set theme_mode = 'dark'$q$, '42501'),
    ('event under A''s batch', $q$insert into public.roast_events (session_id, user_id, event_type, time)
        values ('replay-1765900000000', auth.uid(), 'tp', 1)$q$, '23503'),
    ('phase under A''s batch', $q$insert into public.roast_phases (session_id, user_id, phase, start_time, end_time, duration, percentage)
        values ('replay-1765900000000', auth.uid(), 'drying', 0, 1, 1, 1)$q$, '23503'),
    ('trigger under A''s profile', $q$insert into public.profile_triggers (id, profile_id, user_id, name)
        values ('trigger-b', 'profile-a', auth.uid(), 'mine')$q$, '23503'),
    ('push_sessions of A''s batch id', $q$select public.push_sessions('[{"session": {"id": "replay-1765900000000",
        "start_time": "2026-12-02T00:00:00Z", "notes": "mine"}, "events": [], "phases": []}]')$q$, '42501'),
    ('push_profiles of A''s profile id', $q$select public.push_profiles('[{"profile": {"id": "profile-a", "name": "mine",
        "charge_temp": 1, "turning_point_temp": 1, "first_crack_temp": 1, "drop_temp": 1, "total_time": 1,
        "drying_phase_end": 1, "mailard_phase_end": 1, "development_time": 1}, "triggers": []}]')$q$, '42501'),
    ('live row with A''s session id', $q$insert into public.live_roast_sessions (session_id, user_id) values ('session-a', auth.uid())$q$, '23505'),
    ('live upsert on A''s session id', $q$insert into public.live_roast_sessions (session_id, user_id, status) values ('session-a', auth.uid(), 'handoff_pending')
        on conflict (session_id) do update set status = excluded.status$q$, '42501');
grant select on takeovers to authenticated;
begin;
select qa.act_as('b');
select qa.expect('B: ' || what, qa.outcome(statement), 'error ' || expected) from takeovers;
-- One call is one transaction: B's own batch in the same push as A's id is not stored either.
select qa.expect_error('B pushes its own batch together with A''s', qa.outcome($q$
    select public.push_sessions('[{"session": {"id": "batch-b", "start_time": "2026-12-02T00:00:00Z"}, "events": [], "phases": []},
                                  {"session": {"id": "replay-1765900000000", "start_time": "2026-12-02T00:00:00Z"}}]')$q$));
select qa.expect('B''s half-pushed batch', qa.outcome($q$select 1 from public.roast_sessions where id = 'batch-b'$q$), 'rows 0');
commit;
select qa.expect('A''s rows after B''s attempts', qa.fingerprint(), (select value from fingerprint_before));

begin;
select qa.act_as('b');
insert into public.roasters (id, user_id, name) values ('roaster-b', auth.uid(), 'mine');
insert into public.roaster_presets (id, user_id, name, source) values ('preset-b', auth.uid(), 'mine', 'user');
select qa.expect('B hands its own roaster to A', qa.outcome($q$
    update public.roasters set user_id = 'aaaaaaaa-0000-4000-8000-00000000000a' where id = 'roaster-b'$q$), 'error 42501');
select qa.expect('B hands its own preset to A', qa.outcome($q$
    update public.roaster_presets set user_id = 'aaaaaaaa-0000-4000-8000-00000000000a' where id = 'preset-b'$q$), 'error 42501');
rollback;

\echo 'the catalogues are read by both users and written by neither'
create temporary table catalogue (what text, statement text, expected text);
insert into catalogue values
    ('reads the built-in preset', $q$select 1 from public.roaster_presets where id = 'preset-builtin'$q$, 'rows 1'),
    ('changes the built-in preset', $q$update public.roaster_presets set name = 'x' where id = 'preset-builtin'$q$, 'rows 0'),
    ('deletes the built-in preset', $q$delete from public.roaster_presets where id = 'preset-builtin'$q$, 'rows 0'),
    ('adds a built-in preset', $q$insert into public.roaster_presets (id, name, source) values ('preset-fake', 'x', 'built-in')$q$, 'error 42501'),
    ('adds an owned preset marked built-in', $q$insert into public.roaster_presets (id, user_id, name, source)
        values ('preset-fake', auth.uid(), 'x', 'built-in')$q$, 'error 42501'),
    ('reads the manufacturers', $q$select 1 from public.manufacturers$q$, 'rows 1'),
    ('changes a manufacturer', $q$update public.manufacturers set name = 'x'$q$, 'error 42501'),
    ('adds a manufacturer', $q$insert into public.manufacturers (name) values ('x')$q$, 'error 42501'),
    ('deletes a manufacturer', $q$delete from public.manufacturers$q$, 'error 42501'),
    ('reads its roastery membership', $q$select 1 from public.roastery_user$q$, 'rows 1'),
    ('joins another roastery', $q$insert into public.roastery_user (user_id, roastery_id) values (auth.uid(), 'roastery-2')$q$, 'error 42501'),
    ('reads its roastery''s products', $q$select 1 from public.product_master where status = 'ACTIVE'$q$, 'rows 1'),
    ('changes a product', $q$update public.product_master set product_name = 'x'$q$, 'error 42501'),
    ('adds a product', $q$insert into public.product_master (product_id, roastery_id, product_name) values ('p', 'roastery-1', 'x')$q$, 'error 42501');
grant select on catalogue to authenticated;
create temporary table fingerprint_catalogue as select qa.fingerprint() as value;
begin;
select qa.act_as('a');
select qa.expect('A ' || what, qa.outcome(statement), expected) from catalogue;
select qa.expect('A turns its own preset into a built-in one', qa.outcome($q$
    update public.roaster_presets set source = 'built-in', user_id = null where id = 'preset-a'$q$), 'error 42501');
rollback;
begin;
select qa.act_as('b');
select qa.expect('B ' || what, qa.outcome(statement), expected) from catalogue;
rollback;
select qa.expect('the catalogues after both users', qa.fingerprint(), (select value from fingerprint_catalogue));

\echo 'anon sees and calls nothing'
begin;
select qa.act_as('anon');
select qa.expect('anon reads ' || t, qa.outcome(format('select 1 from public.%I', t)), 'error 42501')
from unnest(array['general_settings', 'roasters', 'roaster_presets', 'manufacturers', 'roast_profiles',
                  'profile_triggers', 'roast_sessions', 'roast_events', 'roast_phases', 'live_roast_sessions',
                  'roastery_user', 'product_master']) as t;
select qa.expect('anon calls push_sessions', qa.outcome($q$select public.push_sessions('[]')$q$), 'error 42501');
select qa.expect('anon calls push_profiles', qa.outcome($q$select public.push_profiles('[]')$q$), 'error 42501');
rollback;
