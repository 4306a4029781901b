-- The handoff channel and the claim. Runs after isolation.sql: A owns the live session "session-a",
-- and B's attempts to announce the same session id have failed.
\set ON_ERROR_STOP on
\set QUIET on

\echo 'only the owner of a live session receives and sends on its channel'
-- A broadcast already on the channel, stored as the realtime service stores it.
insert into realtime.messages (topic, extension, event, payload, private)
values ('live-session:session-a', 'broadcast', 'data_point', '{"t": 1}', true);

create temporary table channel (who text, topic text, receives text, sends text);
insert into channel values
    ('a', 'live-session:session-a', 'rows 1', 'rows 1'),
    ('b', 'live-session:session-a', 'rows 0', 'error 42501'),
    ('a', 'live-session:session-unknown', 'rows 0', 'error 42501'),
    ('a', 'session-a', 'rows 0', 'error 42501'),
    ('anon', 'live-session:session-a', 'rows 0', 'error 42501');
grant select on channel to authenticated, anon;

do $channel$
declare
    c record;
begin
    for c in select * from channel loop
        -- each case in its own subtransaction, as the realtime service checks each join alone
        begin
            perform qa.act_as(c.who, c.topic);
            perform qa.expect(format('%s receives on %s', c.who, c.topic),
                              qa.outcome('select 1 from realtime.messages where topic = realtime.topic()'), c.receives);
            perform qa.expect(format('%s sends on %s', c.who, c.topic),
                              qa.outcome($q$insert into realtime.messages (topic, extension, event, payload, private)
                                            values (realtime.topic(), 'broadcast', 'handoff_ack', '{"accepted": true}', true)$q$),
                              c.sends);
            raise exception using errcode = 'QA000';  -- undo the case's role and rows
        exception when sqlstate 'QA000' then
            null;
        end;
    end loop;
end
$channel$;

\echo 'the conditional claim wins once, and only for the owner'
begin;
select qa.act_as('a');
select qa.expect('a receiver marks the session pending', qa.outcome($q$
    update public.live_roast_sessions set status = 'handoff_pending', updated_at = now()
    where session_id = 'session-a' and status = 'active'$q$), 'rows 1');
commit;

create temporary table claim_attempts (turn int, who text, expected text);
insert into claim_attempts values (1, 'b', 'rows 0'), (2, 'a', 'rows 1'), (3, 'a', 'rows 0');
grant select on claim_attempts to authenticated;
do $claims$
declare
    c record;
begin
    for c in select * from claim_attempts order by turn loop
        perform qa.act_as(c.who);
        perform qa.expect(format('claim %s by %s', c.turn, c.who), qa.outcome($q$
            update public.live_roast_sessions set status = 'handed_off', updated_at = now()
            where session_id = 'session-a' and status = 'handoff_pending' returning id$q$), c.expected);
        perform set_config('role', 'postgres', true);
    end loop;
end
$claims$;
select qa.expect('the session after the claims',
                 (select status from public.live_roast_sessions where session_id = 'session-a'), 'handed_off');

begin;
select qa.act_as('a');
select qa.expect('a status outside the handoff states', qa.outcome($q$
    update public.live_roast_sessions set status = 'stolen' where session_id = 'session-a'$q$), 'error 23514');
rollback;
