-- Who may use a live roast's broadcast channel.
--
-- The handoff channel of roast session S is the private channel "live-session:S". The realtime
-- service asks these policies when a client joins it: select on realtime.messages lets the client
-- receive, insert lets it send. Both hold only for the user who owns the live_roast_sessions row of
-- S. Session ids are guessable, and live_roast_sessions.session_id is unique, so announcing another
-- user's session id fails instead of granting its channel.

create policy live_session_owner_receives on realtime.messages
    for select to authenticated
    using (
        realtime.messages.extension = 'broadcast'
        and exists (
            select 1 from public.live_roast_sessions live
            where starts_with((select realtime.topic()), 'live-session:')
              and live.session_id = substr((select realtime.topic()), length('live-session:') + 1)
              and live.user_id = (select auth.uid())));

create policy live_session_owner_sends on realtime.messages
    for insert to authenticated
    with check (
        realtime.messages.extension = 'broadcast'
        and exists (
            select 1 from public.live_roast_sessions live
            where starts_with((select realtime.topic()), 'live-session:')
              and live.session_id = substr((select realtime.topic()), length('live-session:') + 1)
              and live.user_id = (select auth.uid())));
