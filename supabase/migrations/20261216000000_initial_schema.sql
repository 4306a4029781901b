-- Quelvane Scope's tables on the remote service: one copy of each user's settings, roasters, user
-- presets, profiles with their triggers and batches with their events and phases, the live-roast
-- handoff table, and the read-only catalogues (built-in presets, manufacturers, products).
--
-- Ids are text wherever a client makes them (batch ids such as "replay-1765900000000" are not
-- UUIDs). Every instant is timestamptz. No trigger touches updated_at: the clients compare the
-- instants they wrote to decide which side of a conflict wins, so the server must keep them as sent.
--
-- Row-level security is on for every table. A signed-in user reads and writes only rows whose
-- user_id is theirs; children (events, phases, triggers) carry their parent's user_id and a
-- composite foreign key on (parent id, user_id), so a row can never hang under another user's parent.
-- The anonymous role gets nothing; TRUNCATE (which row-level security does not govern) is granted to
-- nobody.

-- ---------------------------------------------------------------------------------------------
-- General settings: one row per user.
create table public.general_settings (
    user_id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
    theme_mode text default 'system',
    ignore_errors boolean default false,
    auto_save_session boolean default false,
    offset_tracking boolean default false,
    reset_setpoints_on_load boolean default true,
    start_delay_enabled boolean default true,
    start_delay_seconds integer default 5,
    default_playback_mode text default 'playback',
    reset_setpoints_on_complete boolean default true,
    show_profile_preview_on_load boolean default true,
    software_bean_ror boolean default true,
    air_ror_enabled boolean default true,
    ror_period text default '20s',
    duplicate_interpolation double precision default 0,
    spike_filter_level double precision default 0,
    base_smooth_window double precision default 3,
    charge_detection_enabled boolean default false,
    charge_detection_temp_drop double precision default 5,
    charge_detection_timeout double precision default 15,
    discharge_detection_enabled boolean default true,
    discharge_detection_countdown double precision default 15,
    drying_phase jsonb default '{"min": 30, "max": 160, "color": "#4ade80"}',
    maillard_phase jsonb default '{"min": 160, "max": 190, "color": "#d4a017"}',
    development_phase jsonb default '{"min": 190, "max": 230, "color": "#f97316"}',
    temperature_unit text default 'celsius',
    weight_unit text default 'kg',
    live_handoff_enabled boolean default false,
    auto_sync_enabled boolean default true,
    auto_export_alog boolean default false,
    export_dir text default '',
    chart_settings jsonb default '{}',
    event_settings jsonb default '{}',
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

-- ---------------------------------------------------------------------------------------------
-- Roasters: the local columns plus the owner and a soft-delete mark (a deleted roaster stays so that
-- other installations learn of the deletion). The three maps travel as JSON text.
create table public.roasters (
    id text primary key,
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    name text not null,
    manufacturer text not null default '',
    model text not null default '',
    capacity double precision not null default 0,
    heat_source text default 'gas',
    connection_type text default 'usb-serial',
    port_name text,
    baud_rate integer default 19200,
    protocol text default 'modbus',
    is_active boolean default true,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    ip_address text,
    use_external_access boolean default false,
    register_map text,
    external_access_url text,
    command_map text,
    external_port integer,
    switch_command_map text,
    control_command_map text,
    preset_id text,
    synced_at timestamptz,
    default_port integer,
    wifi_address text,
    wifi_port integer,
    sampling_interval integer,
    wifi_sampling_interval integer,
    external_sampling_interval integer,
    deleted_at timestamptz
);
create index roasters_user_id_idx on public.roasters (user_id, id);

-- ---------------------------------------------------------------------------------------------
-- Roaster presets: "built-in" rows are the maintained catalogue (no owner, read by every signed-in
-- user, written by none); every other row is one user's own.
create table public.roaster_presets (
    id text primary key,
    user_id uuid references auth.users (id) on delete cascade,
    name text not null,
    manufacturer text not null default '',
    model text not null default '',
    capacity double precision not null default 0,
    heat_source text default 'gas',
    connection_type text default 'usb-serial',
    port_name text,
    serial_port text,
    baud_rate integer default 19200,
    ip_address text,
    port integer,
    default_port integer,
    protocol text default 'modbus',
    controller_type text,
    register_map text,
    channels jsonb,
    switch_command_map text,
    control_command_map text,
    sampling_interval integer,
    source text not null default 'user' check (source in ('built-in', 'user', 'community')),
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    -- a catalogue row has no owner and an owned row is never part of the catalogue
    constraint roaster_presets_owner_matches_source check ((source = 'built-in') = (user_id is null))
);
create index roaster_presets_user_id_idx on public.roaster_presets (user_id);
create index roaster_presets_source_idx on public.roaster_presets (source);

-- ---------------------------------------------------------------------------------------------
-- Manufacturers: a read-only catalogue.
create table public.manufacturers (
    id text primary key default gen_random_uuid()::text,
    name text not null,
    logo_url text,
    country text,
    created_at timestamptz not null default now()
);

-- ---------------------------------------------------------------------------------------------
-- Roast profiles and their triggers. The three JSON columns hold the documents the clients write.
create table public.roast_profiles (
    id text primary key,
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    name text not null,
    description text default '',
    bean_id text,
    roaster_id text,
    is_ai_generated boolean not null default false,
    target_roast_level text not null default 'medium',
    charge_temp double precision not null,
    turning_point_temp double precision not null,
    first_crack_temp double precision not null,
    drop_temp double precision not null,
    total_time integer not null,
    drying_phase_end integer not null,
    mailard_phase_end integer not null,
    development_time integer not null,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    start_weight double precision,
    expected_weight_loss double precision,
    end_weight double precision,
    use_rpm boolean default false,
    is_favorite boolean not null default false,
    reference_roast_id text,
    synced_at timestamptz,
    curve_points_json jsonb,
    setpoints_json jsonb,
    events_json jsonb,
    product_id text,
    product_name text,
    -- the target of the triggers' composite foreign key
    constraint roast_profiles_id_user_id_key unique (id, user_id)
);
create index roast_profiles_user_id_idx on public.roast_profiles (user_id, id);

create table public.profile_triggers (
    id text primary key,
    profile_id text not null,
    user_id uuid not null default auth.uid(),
    name text not null,
    enabled boolean not null default true,
    before_tp boolean not null default false,
    persist_after_stop boolean not null default false,
    conditions jsonb not null default '[]',
    actions jsonb not null default '[]',
    display_order integer not null default 0,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    constraint profile_triggers_profile_fkey foreign key (profile_id, user_id)
        references public.roast_profiles (id, user_id) on delete cascade
);
create index profile_triggers_profile_idx on public.profile_triggers (profile_id, user_id);
create index profile_triggers_user_id_idx on public.profile_triggers (user_id);

-- ---------------------------------------------------------------------------------------------
-- Batches with their events and phases. The curve and the control changes travel as the JSON text
-- the application stores locally (large, read whole, never queried inside).
create table public.roast_sessions (
    id text primary key,
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    bean_id text not null default '',
    profile_id text,
    product_id text,
    roaster_id text not null default '',
    start_time timestamptz not null,
    end_time timestamptz,
    charge_temp double precision not null default 0,
    charge_weight double precision not null default 0,
    drop_temp double precision,
    drop_weight double precision,
    weight_loss double precision,
    weight_loss_amount double precision,
    development_ratio double precision,
    development_time double precision,
    roasting_time double precision,
    first_crack_time double precision,
    first_crack_temp double precision,
    second_crack_time double precision,
    dry_end_time double precision,
    dry_end_temp double precision,
    roast_level text,
    notes text,
    rating integer,
    ambient_temp double precision,
    ambient_humidity double precision,
    name text,
    operator text,
    bean_name text,
    profile_name text,
    product_name text,
    roaster_name text,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    deleted_at timestamptz,
    data_points_json text,
    control_events_json text,
    -- the target of the events' and phases' composite foreign keys
    constraint roast_sessions_id_user_id_key unique (id, user_id)
);
-- A sync lists a user's batch ids with their instants, paged in id order.
create index roast_sessions_user_id_idx on public.roast_sessions (user_id, id) include (updated_at, deleted_at);

create table public.roast_events (
    id bigint generated by default as identity primary key,
    session_id text not null,
    user_id uuid not null default auth.uid(),
    event_type text not null,
    time double precision not null,
    bt double precision,
    et double precision,
    auto boolean not null default true,
    created_at timestamptz not null default now(),
    constraint roast_events_session_fkey foreign key (session_id, user_id)
        references public.roast_sessions (id, user_id) on delete cascade
);
create index roast_events_session_idx on public.roast_events (session_id, user_id);
create index roast_events_user_id_idx on public.roast_events (user_id);

create table public.roast_phases (
    id bigint generated by default as identity primary key,
    session_id text not null,
    user_id uuid not null default auth.uid(),
    phase text not null check (phase in ('drying', 'maillard', 'development')),
    start_time double precision not null,
    end_time double precision not null,
    duration double precision not null,
    percentage double precision not null,
    constraint roast_phases_session_fkey foreign key (session_id, user_id)
        references public.roast_sessions (id, user_id) on delete cascade
);
create index roast_phases_session_idx on public.roast_phases (session_id, user_id);
create index roast_phases_user_id_idx on public.roast_phases (user_id);

-- ---------------------------------------------------------------------------------------------
-- Live roasts offered for handoff. One row per roast session id: the first user to announce a
-- session id owns it, so nobody can take over another user's session (and its broadcast channel,
-- see the realtime policies) by announcing the same id.
create table public.live_roast_sessions (
    id text primary key default gen_random_uuid()::text,
    session_id text not null,
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    source_device text not null default 'desktop',
    status text not null default 'active'
        check (status in ('active', 'handoff_pending', 'handed_off', 'completed')),
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    constraint live_roast_sessions_session_id_key unique (session_id)
);
create index live_roast_sessions_user_idx on public.live_roast_sessions (user_id, created_at desc);

-- ---------------------------------------------------------------------------------------------
-- The product catalogue: which roasteries a user belongs to, and each roastery's products.
create table public.roastery_user (
    id text primary key default gen_random_uuid()::text,
    user_id uuid not null references auth.users (id) on delete cascade,
    roastery_id text not null,
    role text,
    status text not null default 'ACTIVE',
    is_active boolean not null default true,
    created_at timestamptz not null default now(),
    constraint roastery_user_membership_key unique (user_id, roastery_id)
);
create index roastery_user_roastery_idx on public.roastery_user (roastery_id, user_id);

create table public.product_master (
    product_id text primary key,
    roastery_id text not null,
    product_name text not null,
    product_code text,
    status text not null default 'ACTIVE',
    display_order integer not null default 0,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create index product_master_roastery_idx on public.product_master (roastery_id, display_order);

-- ---------------------------------------------------------------------------------------------
-- Privileges. The service's default privileges hand every new table to anon and authenticated in
-- full; take that back and grant only what row-level security then narrows.
revoke all on table
    public.general_settings, public.roasters, public.roaster_presets, public.manufacturers,
    public.roast_profiles, public.profile_triggers, public.roast_sessions, public.roast_events,
    public.roast_phases, public.live_roast_sessions, public.roastery_user, public.product_master
from anon, authenticated;

grant select, insert, update, delete on table
    public.general_settings, public.roasters, public.roaster_presets, public.roast_profiles,
    public.profile_triggers, public.roast_sessions, public.roast_events, public.roast_phases,
    public.live_roast_sessions
to authenticated;

grant select on table public.manufacturers, public.roastery_user, public.product_master to authenticated;

-- ---------------------------------------------------------------------------------------------
-- Row-level security.
alter table public.general_settings enable row level security;
alter table public.roasters enable row level security;
alter table public.roaster_presets enable row level security;
alter table public.manufacturers enable row level security;
alter table public.roast_profiles enable row level security;
alter table public.profile_triggers enable row level security;
alter table public.roast_sessions enable row level security;
alter table public.roast_events enable row level security;
alter table public.roast_phases enable row level security;
alter table public.live_roast_sessions enable row level security;
alter table public.roastery_user enable row level security;
alter table public.product_master enable row level security;

-- Own rows only, for every table a user writes. `(select auth.uid())` is evaluated once per
-- statement instead of once per row.
do $own_rows$
declare
    own_table text;
begin
    foreach own_table in array array[
        'general_settings', 'roasters', 'roast_profiles', 'profile_triggers', 'roast_sessions',
        'roast_events', 'roast_phases', 'live_roast_sessions']
    loop
        execute format(
            'create policy own_select on public.%I for select to authenticated
                 using ((select auth.uid()) = user_id)', own_table);
        execute format(
            'create policy own_insert on public.%I for insert to authenticated
                 with check ((select auth.uid()) = user_id)', own_table);
        execute format(
            'create policy own_update on public.%I for update to authenticated
                 using ((select auth.uid()) = user_id) with check ((select auth.uid()) = user_id)', own_table);
        execute format(
            'create policy own_delete on public.%I for delete to authenticated
                 using ((select auth.uid()) = user_id)', own_table);
    end loop;
end
$own_rows$;

-- Presets: the catalogue is readable by every signed-in user; writes touch only the user's own
-- rows, which the check constraint keeps out of the catalogue.
create policy catalogue_or_own_select on public.roaster_presets for select to authenticated
    using (source = 'built-in' or (select auth.uid()) = user_id);
create policy own_insert on public.roaster_presets for insert to authenticated
    with check ((select auth.uid()) = user_id and source <> 'built-in');
create policy own_update on public.roaster_presets for update to authenticated
    using ((select auth.uid()) = user_id)
    with check ((select auth.uid()) = user_id and source <> 'built-in');
create policy own_delete on public.roaster_presets for delete to authenticated
    using ((select auth.uid()) = user_id);

create policy catalogue_select on public.manufacturers for select to authenticated using (true);

-- A user sees their own memberships and the products of the roasteries they belong to.
create policy own_select on public.roastery_user for select to authenticated
    using ((select auth.uid()) = user_id);
create policy member_select on public.product_master for select to authenticated
    using (exists (select 1 from public.roastery_user m
                   where m.roastery_id = product_master.roastery_id
                     and m.user_id = (select auth.uid())));
