-- What push_sessions and push_profiles store for their caller. Runs after isolation.sql (A owns the
-- batch "replay-1765900000000" with two events and one phase, and the profile "profile-a").
\set ON_ERROR_STOP on
\set QUIET on

\echo 'a push answers the stored instants and replaces the children'
begin;
select qa.act_as('a');
select qa.expect('the answer of a push of two batches', public.push_sessions($j$[
    {"session": {"id": "replay-1765900000000", "start_time": "2026-12-01T09:00:00Z", "notes": "edited",
                 "updated_at": "2026-12-03T08:00:00.250Z", "user_id": "bbbbbbbb-0000-4000-8000-00000000000b"},
     "events": [{"event_type": "charge", "time": 0, "bt": 201, "auto": true}],
     "phases": []},
    {"session": {"id": "0d5c3b8e-2f4a-4e59-9a0e-6f1f2d9c1a77", "start_time": "2026-12-03T07:00:00Z",
                 "updated_at": "2026-12-03T07:30:00Z"},
     "events": [], "phases": []}]$j$)::text,
    '[{"id": "replay-1765900000000", "updated_at": "2026-12-03T08:00:00.25+00:00"}, '
    || '{"id": "0d5c3b8e-2f4a-4e59-9a0e-6f1f2d9c1a77", "updated_at": "2026-12-03T07:30:00+00:00"}]');
select qa.expect('the owner, whatever the item says',
                 (select user_id::text from public.roast_sessions where id = 'replay-1765900000000'), qa.user_id('a')::text);
select qa.expect('the events after the push',
                 (select string_agg(event_type || ' ' || bt, ',') from public.roast_events
                  where session_id = 'replay-1765900000000'), 'charge 201');
select qa.expect('the phases after an empty list',
                 (select count(*)::text from public.roast_phases where session_id = 'replay-1765900000000'), '0');
select qa.expect('columns the push left out',
                 (select name || ' ' || data_points_json from public.roast_sessions where id = 'replay-1765900000000'),
                 'Morning [[0,180.5,220.1]]');
commit;

\echo 'a push never revives a batch deleted elsewhere, and children left out stay'
begin;
select qa.act_as('a');
select qa.expect('the soft delete', qa.outcome($q$
    update public.roast_sessions set deleted_at = '2026-12-04T00:00:00Z', updated_at = '2026-12-04T00:00:00Z'
    where id = 'replay-1765900000000'$q$), 'rows 1');
select public.push_sessions('[{"session": {"id": "replay-1765900000000", "notes": "late push"}}]');
select qa.expect('deleted_at after a push without it',
                 (select deleted_at::text from public.roast_sessions where id = 'replay-1765900000000'),
                 '2026-12-04 00:00:00+00');
select qa.expect('events after a push without them',
                 (select count(*)::text from public.roast_events where session_id = 'replay-1765900000000'), '1');
rollback;

\echo 'a bad child fails the whole call and changes nothing'
create temporary table before_bad_push as select qa.fingerprint() as value;
begin;
select qa.act_as('a');
select qa.expect('a phase the table refuses', qa.outcome($q$select public.push_sessions('[
    {"session": {"id": "batch-new", "start_time": "2026-12-05T00:00:00Z"}, "events": [], "phases": []},
    {"session": {"id": "replay-1765900000000", "notes": "half"},
     "events": [],
     "phases": [{"phase": "cooling", "start_time": 0, "end_time": 1, "duration": 1, "percentage": 1}]}]')$q$),
    'error 23514');
select qa.expect('items without a session id', qa.outcome($q$select public.push_sessions('[{"events": []}]')$q$), 'error 22023');
select qa.expect('items that are no list', qa.outcome($q$select public.push_profiles('{"profile": {}}')$q$), 'error 22023');
commit;
select qa.expect('the tables after the refused pushes', qa.fingerprint(), (select value from before_bad_push));

\echo 'push_profiles carries the product and replaces the triggers'
begin;
select qa.act_as('a');
select qa.expect('the answer of a profile push', public.push_profiles($j$[
    {"profile": {"id": "profile-a", "name": "Washed Kenya", "product_id": "product-1", "product_name": "House blend",
                 "updated_at": "2026-12-06T10:00:00.001Z", "is_favorite": true},
     "triggers": [{"id": "trigger-a2", "name": "Burner down", "conditions": [{"type": "time", "value": 300}],
                   "actions": [], "display_order": 1},
                  {"id": "trigger-a3", "name": "Drum", "enabled": false}]}]$j$)::text,
    '[{"id": "profile-a", "updated_at": "2026-12-06T10:00:00.001+00:00"}]');
select qa.expect('the profile after the push',
                 (select concat_ws(' ', product_id, product_name, is_favorite, charge_temp, curve_points_json::text)
                  from public.roast_profiles where id = 'profile-a'),
                 'product-1 House blend t 200 [{"targetBt": 200, "timestamp": 0}]');
select qa.expect('the triggers after the push',
                 (select string_agg(concat_ws(' ', id, enabled, conditions::text), ', ' order by display_order)
                  from public.profile_triggers where profile_id = 'profile-a'),
                 'trigger-a3 f [], trigger-a2 t [{"type": "time", "value": 300}]');
commit;
