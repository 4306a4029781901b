-- Helpers for the checks: act as a user the way the table interface does for each request (the JWT
-- claims and the role, both local to the transaction), run a statement and report its outcome, and
-- fingerprint every table's content as the owner sees it.

create schema qa;
grant usage on schema qa to anon, authenticated;

create function qa.user_id(who text) returns uuid
language sql immutable
as $$
    select case who
        when 'a' then 'aaaaaaaa-0000-4000-8000-00000000000a'::uuid
        when 'b' then 'bbbbbbbb-0000-4000-8000-00000000000b'::uuid
    end
$$;

-- 'a' or 'b' for a signed-in user, 'anon' for nobody; `topic` is the realtime channel being checked.
create function qa.act_as(who text, topic text default null) returns void
language plpgsql
as $$
begin
    if who = 'anon' then
        perform set_config('request.jwt.claims', '{"role": "anon"}', true);
        perform set_config('role', 'anon', true);
    else
        perform set_config('request.jwt.claims',
                           json_build_object('sub', qa.user_id(who), 'role', 'authenticated')::text, true);
        perform set_config('role', 'authenticated', true);
    end if;
    perform set_config('realtime.topic', coalesce(topic, ''), true);
end
$$;

-- "rows N" (rows returned or changed) or "error SQLSTATE"; the statement's effects stay unless it failed.
create function qa.outcome(statement text) returns text
language plpgsql
as $$
declare
    changed bigint;
begin
    execute statement;
    get diagnostics changed = row_count;
    return 'rows ' || changed;
exception when others then
    return 'error ' || sqlstate;
end
$$;

create function qa.expect(what text, actual text, expected text) returns void
language plpgsql
as $$
begin
    if actual is distinct from expected then
        raise exception 'FAILED: % gave "%", expected "%"', what, actual, expected;
    end if;
end
$$;

-- Any error at all (the class differs by which rule refuses first: policy, key or constraint).
create function qa.expect_error(what text, actual text) returns void
language plpgsql
as $$
begin
    if actual not like 'error %' then
        raise exception 'FAILED: % gave "%", expected an error', what, actual;
    end if;
end
$$;

-- md5 of every row of every table in public, read as the owner (past row-level security).
create function qa.fingerprint() returns text
language plpgsql
as $$
declare
    table_name text;
    part text;
    whole text := '';
begin
    for table_name in select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace
                      where n.nspname = 'public' and c.relkind = 'r' order by c.relname
    loop
        execute format('select md5(coalesce(string_agg(t::text, %L order by t::text), %L)) from public.%I t',
                       E'\n', '', table_name)
            into part;
        whole := whole || table_name || ':' || part || ' ';
    end loop;
    return md5(whole);
end
$$;
