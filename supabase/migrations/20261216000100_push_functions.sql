-- Bulk, atomic pushes of batches and profiles together with their children.
--
-- A push upserts each parent row keyed on id and replaces that parent's children (delete, then
-- insert), all in the one transaction of the call: a failure anywhere leaves nothing changed, and two
-- pushes of one parent cannot interleave their children (the upsert's row lock orders them).
--
-- Both run as the caller (SECURITY INVOKER), so row-level security applies to every statement;
-- user_id always comes from auth.uid(), never from the items. An id that belongs to another user
-- fails the whole call (the upsert may not update a row the caller's policies hide).
--
-- A parent row updates only the columns its JSON names, like the table interface's own upsert:
-- a push that leaves out deleted_at never revives a batch deleted elsewhere. Children given as an
-- array replace the stored ones (an empty array removes them); children left out stay as they are.
-- Child ids are the server's (events, phases) or the client's (triggers).
--
-- Answer: [{"id": …, "updated_at": …}] per item, in the order of the items.

create function public.push_sessions(p_items jsonb)
returns jsonb
language plpgsql
security invoker
set search_path = ''
as $$
declare
    caller uuid := auth.uid();
    item jsonb;
    session jsonb;
    fresh public.roast_sessions;
    pushed_id text;
    pushed_updated_at timestamptz;
    answer jsonb := '[]'::jsonb;
begin
    if caller is null then
        raise exception 'push_sessions needs a signed-in user' using errcode = '42501';
    end if;
    if jsonb_typeof(p_items) is distinct from 'array' then
        raise exception 'p_items must be an array' using errcode = '22023';
    end if;

    for item in select value from jsonb_array_elements(p_items)
    loop
        session := item -> 'session';
        if jsonb_typeof(session) is distinct from 'object' or coalesce(session ->> 'id', '') = '' then
            raise exception 'every item needs a "session" object with an "id"' using errcode = '22023';
        end if;

        -- What the JSON leaves out comes from the stored row (the caller's own, locked until the
        -- call ends) or, for a new row, from the table's defaults: the row offered for insertion
        -- must be complete even when the update path is the one taken.
        select * into fresh from public.roast_sessions where id = session ->> 'id' for update;
        if not found then
            fresh := null;
            fresh.bean_id := '';
            fresh.roaster_id := '';
            fresh.charge_temp := 0;
            fresh.charge_weight := 0;
            fresh.created_at := now();
            fresh.updated_at := now();
        end if;
        fresh := jsonb_populate_record(fresh, session);
        fresh.user_id := caller;

        insert into public.roast_sessions as t
            (id, user_id, bean_id, profile_id, product_id, roaster_id, start_time, end_time, charge_temp,
             charge_weight, drop_temp, drop_weight, weight_loss, weight_loss_amount, development_ratio,
             development_time, roasting_time, first_crack_time, first_crack_temp, second_crack_time,
             dry_end_time, dry_end_temp, roast_level, notes, rating, ambient_temp, ambient_humidity, name,
             operator, bean_name, profile_name, product_name, roaster_name, created_at, updated_at,
             deleted_at, data_points_json, control_events_json)
        values
            (fresh.id, fresh.user_id, fresh.bean_id, fresh.profile_id, fresh.product_id, fresh.roaster_id,
             fresh.start_time, fresh.end_time, fresh.charge_temp, fresh.charge_weight, fresh.drop_temp,
             fresh.drop_weight, fresh.weight_loss, fresh.weight_loss_amount, fresh.development_ratio,
             fresh.development_time, fresh.roasting_time, fresh.first_crack_time, fresh.first_crack_temp,
             fresh.second_crack_time, fresh.dry_end_time, fresh.dry_end_temp, fresh.roast_level, fresh.notes,
             fresh.rating, fresh.ambient_temp, fresh.ambient_humidity, fresh.name, fresh.operator,
             fresh.bean_name, fresh.profile_name, fresh.product_name, fresh.roaster_name, fresh.created_at,
             fresh.updated_at, fresh.deleted_at, fresh.data_points_json, fresh.control_events_json)
        on conflict (id) do update set
            bean_id = case when session ? 'bean_id' then excluded.bean_id else t.bean_id end,
            profile_id = case when session ? 'profile_id' then excluded.profile_id else t.profile_id end,
            product_id = case when session ? 'product_id' then excluded.product_id else t.product_id end,
            roaster_id = case when session ? 'roaster_id' then excluded.roaster_id else t.roaster_id end,
            start_time = case when session ? 'start_time' then excluded.start_time else t.start_time end,
            end_time = case when session ? 'end_time' then excluded.end_time else t.end_time end,
            charge_temp = case when session ? 'charge_temp' then excluded.charge_temp else t.charge_temp end,
            charge_weight = case when session ? 'charge_weight' then excluded.charge_weight else t.charge_weight end,
            drop_temp = case when session ? 'drop_temp' then excluded.drop_temp else t.drop_temp end,
            drop_weight = case when session ? 'drop_weight' then excluded.drop_weight else t.drop_weight end,
            weight_loss = case when session ? 'weight_loss' then excluded.weight_loss else t.weight_loss end,
            weight_loss_amount = case when session ? 'weight_loss_amount'
                then excluded.weight_loss_amount else t.weight_loss_amount end,
            development_ratio = case when session ? 'development_ratio'
                then excluded.development_ratio else t.development_ratio end,
            development_time = case when session ? 'development_time'
                then excluded.development_time else t.development_time end,
            roasting_time = case when session ? 'roasting_time' then excluded.roasting_time else t.roasting_time end,
            first_crack_time = case when session ? 'first_crack_time'
                then excluded.first_crack_time else t.first_crack_time end,
            first_crack_temp = case when session ? 'first_crack_temp'
                then excluded.first_crack_temp else t.first_crack_temp end,
            second_crack_time = case when session ? 'second_crack_time'
                then excluded.second_crack_time else t.second_crack_time end,
            dry_end_time = case when session ? 'dry_end_time' then excluded.dry_end_time else t.dry_end_time end,
            dry_end_temp = case when session ? 'dry_end_temp' then excluded.dry_end_temp else t.dry_end_temp end,
            roast_level = case when session ? 'roast_level' then excluded.roast_level else t.roast_level end,
            notes = case when session ? 'notes' then excluded.notes else t.notes end,
            rating = case when session ? 'rating' then excluded.rating else t.rating end,
            ambient_temp = case when session ? 'ambient_temp' then excluded.ambient_temp else t.ambient_temp end,
            ambient_humidity = case when session ? 'ambient_humidity'
                then excluded.ambient_humidity else t.ambient_humidity end,
            name = case when session ? 'name' then excluded.name else t.name end,
            operator = case when session ? 'operator' then excluded.operator else t.operator end,
            bean_name = case when session ? 'bean_name' then excluded.bean_name else t.bean_name end,
            profile_name = case when session ? 'profile_name' then excluded.profile_name else t.profile_name end,
            product_name = case when session ? 'product_name' then excluded.product_name else t.product_name end,
            roaster_name = case when session ? 'roaster_name' then excluded.roaster_name else t.roaster_name end,
            created_at = case when session ? 'created_at' then excluded.created_at else t.created_at end,
            updated_at = case when session ? 'updated_at' then excluded.updated_at else t.updated_at end,
            deleted_at = case when session ? 'deleted_at' then excluded.deleted_at else t.deleted_at end,
            data_points_json = case when session ? 'data_points_json'
                then excluded.data_points_json else t.data_points_json end,
            control_events_json = case when session ? 'control_events_json'
                then excluded.control_events_json else t.control_events_json end
        returning t.id, t.updated_at into pushed_id, pushed_updated_at;

        -- Row-level security makes the upsert fail on another user's row; should a policy ever let
        -- it pass silently instead, the missing answer still fails the call.
        if pushed_id is null then
            raise exception 'batch % belongs to another account', session ->> 'id' using errcode = '42501';
        end if;

        if jsonb_typeof(item -> 'events') = 'array' then
            delete from public.roast_events where session_id = pushed_id;
            insert into public.roast_events (session_id, user_id, event_type, time, bt, et, auto)
            select pushed_id, caller, e.event_type, e.time, e.bt, e.et, coalesce(e.auto, true)
            from jsonb_populate_recordset(null::public.roast_events, item -> 'events') as e;
        end if;
        if jsonb_typeof(item -> 'phases') = 'array' then
            delete from public.roast_phases where session_id = pushed_id;
            insert into public.roast_phases (session_id, user_id, phase, start_time, end_time, duration, percentage)
            select pushed_id, caller, p.phase, p.start_time, p.end_time, p.duration, p.percentage
            from jsonb_populate_recordset(null::public.roast_phases, item -> 'phases') as p;
        end if;

        answer := answer || jsonb_build_array(jsonb_build_object('id', pushed_id, 'updated_at', pushed_updated_at));
        pushed_id := null;
    end loop;
    return answer;
end
$$;

create function public.push_profiles(p_items jsonb)
returns jsonb
language plpgsql
security invoker
set search_path = ''
as $$
declare
    caller uuid := auth.uid();
    item jsonb;
    profile jsonb;
    fresh public.roast_profiles;
    pushed_id text;
    pushed_updated_at timestamptz;
    answer jsonb := '[]'::jsonb;
begin
    if caller is null then
        raise exception 'push_profiles needs a signed-in user' using errcode = '42501';
    end if;
    if jsonb_typeof(p_items) is distinct from 'array' then
        raise exception 'p_items must be an array' using errcode = '22023';
    end if;

    for item in select value from jsonb_array_elements(p_items)
    loop
        profile := item -> 'profile';
        if jsonb_typeof(profile) is distinct from 'object' or coalesce(profile ->> 'id', '') = '' then
            raise exception 'every item needs a "profile" object with an "id"' using errcode = '22023';
        end if;

        select * into fresh from public.roast_profiles where id = profile ->> 'id' for update;
        if not found then
            fresh := null;
            fresh.description := '';
            fresh.is_ai_generated := false;
            fresh.target_roast_level := 'medium';
            fresh.use_rpm := false;
            fresh.is_favorite := false;
            fresh.created_at := now();
            fresh.updated_at := now();
        end if;
        fresh := jsonb_populate_record(fresh, profile);
        fresh.user_id := caller;

        insert into public.roast_profiles as t
            (id, user_id, name, description, bean_id, roaster_id, is_ai_generated, target_roast_level,
             charge_temp, turning_point_temp, first_crack_temp, drop_temp, total_time, drying_phase_end,
             mailard_phase_end, development_time, created_at, updated_at, start_weight, expected_weight_loss,
             end_weight, use_rpm, is_favorite, reference_roast_id, synced_at, curve_points_json,
             setpoints_json, events_json, product_id, product_name)
        values
            (fresh.id, fresh.user_id, fresh.name, fresh.description, fresh.bean_id, fresh.roaster_id,
             fresh.is_ai_generated, fresh.target_roast_level, fresh.charge_temp, fresh.turning_point_temp,
             fresh.first_crack_temp, fresh.drop_temp, fresh.total_time, fresh.drying_phase_end,
             fresh.mailard_phase_end, fresh.development_time, fresh.created_at, fresh.updated_at,
             fresh.start_weight, fresh.expected_weight_loss, fresh.end_weight, fresh.use_rpm,
             fresh.is_favorite, fresh.reference_roast_id, fresh.synced_at, fresh.curve_points_json,
             fresh.setpoints_json, fresh.events_json, fresh.product_id, fresh.product_name)
        on conflict (id) do update set
            name = case when profile ? 'name' then excluded.name else t.name end,
            description = case when profile ? 'description' then excluded.description else t.description end,
            bean_id = case when profile ? 'bean_id' then excluded.bean_id else t.bean_id end,
            roaster_id = case when profile ? 'roaster_id' then excluded.roaster_id else t.roaster_id end,
            is_ai_generated = case when profile ? 'is_ai_generated'
                then excluded.is_ai_generated else t.is_ai_generated end,
            target_roast_level = case when profile ? 'target_roast_level'
                then excluded.target_roast_level else t.target_roast_level end,
            charge_temp = case when profile ? 'charge_temp' then excluded.charge_temp else t.charge_temp end,
            turning_point_temp = case when profile ? 'turning_point_temp'
                then excluded.turning_point_temp else t.turning_point_temp end,
            first_crack_temp = case when profile ? 'first_crack_temp'
                then excluded.first_crack_temp else t.first_crack_temp end,
            drop_temp = case when profile ? 'drop_temp' then excluded.drop_temp else t.drop_temp end,
            total_time = case when profile ? 'total_time' then excluded.total_time else t.total_time end,
            drying_phase_end = case when profile ? 'drying_phase_end'
                then excluded.drying_phase_end else t.drying_phase_end end,
            mailard_phase_end = case when profile ? 'mailard_phase_end'
                then excluded.mailard_phase_end else t.mailard_phase_end end,
            development_time = case when profile ? 'development_time'
                then excluded.development_time else t.development_time end,
            created_at = case when profile ? 'created_at' then excluded.created_at else t.created_at end,
            updated_at = case when profile ? 'updated_at' then excluded.updated_at else t.updated_at end,
            start_weight = case when profile ? 'start_weight' then excluded.start_weight else t.start_weight end,
            expected_weight_loss = case when profile ? 'expected_weight_loss'
                then excluded.expected_weight_loss else t.expected_weight_loss end,
            end_weight = case when profile ? 'end_weight' then excluded.end_weight else t.end_weight end,
            use_rpm = case when profile ? 'use_rpm' then excluded.use_rpm else t.use_rpm end,
            is_favorite = case when profile ? 'is_favorite' then excluded.is_favorite else t.is_favorite end,
            reference_roast_id = case when profile ? 'reference_roast_id'
                then excluded.reference_roast_id else t.reference_roast_id end,
            synced_at = case when profile ? 'synced_at' then excluded.synced_at else t.synced_at end,
            curve_points_json = case when profile ? 'curve_points_json'
                then excluded.curve_points_json else t.curve_points_json end,
            setpoints_json = case when profile ? 'setpoints_json'
                then excluded.setpoints_json else t.setpoints_json end,
            events_json = case when profile ? 'events_json' then excluded.events_json else t.events_json end,
            product_id = case when profile ? 'product_id' then excluded.product_id else t.product_id end,
            product_name = case when profile ? 'product_name' then excluded.product_name else t.product_name end
        returning t.id, t.updated_at into pushed_id, pushed_updated_at;

        if pushed_id is null then
            raise exception 'profile % belongs to another account', profile ->> 'id' using errcode = '42501';
        end if;

        if jsonb_typeof(item -> 'triggers') = 'array' then
            delete from public.profile_triggers where profile_id = pushed_id;
            insert into public.profile_triggers
                (id, profile_id, user_id, name, enabled, before_tp, persist_after_stop, conditions, actions,
                 display_order, created_at, updated_at)
            select coalesce(g.id, gen_random_uuid()::text), pushed_id, caller, g.name, coalesce(g.enabled, true),
                   coalesce(g.before_tp, false), coalesce(g.persist_after_stop, false),
                   coalesce(g.conditions, '[]'::jsonb), coalesce(g.actions, '[]'::jsonb),
                   coalesce(g.display_order, 0), coalesce(g.created_at, now()), coalesce(g.updated_at, now())
            from jsonb_populate_recordset(null::public.profile_triggers, item -> 'triggers') as g;
        end if;

        answer := answer || jsonb_build_array(jsonb_build_object('id', pushed_id, 'updated_at', pushed_updated_at));
        pushed_id := null;
    end loop;
    return answer;
end
$$;

-- Functions are executable by PUBLIC unless told otherwise: only signed-in users may push.
revoke execute on function public.push_sessions(jsonb), public.push_profiles(jsonb) from public, anon;
grant execute on function public.push_sessions(jsonb), public.push_profiles(jsonb) to authenticated;
