-- The batch list reads every visible batch, newest first, but none of its curve. Its rows are wide
-- (the curve and control texts run to tens of kilobytes each), so a scan of the table touches about
-- one page per batch, and ordering by created_at adds a sort. This index holds exactly what the list
-- reads, in the list's order, so the list is read from the index alone: a few hundred pages for
-- 10,000 batches, already sorted. deleted_at leads because the list asks only for batches without it.
-- pending_sync rides along so that showing a failed push costs the list nothing either.
CREATE INDEX IF NOT EXISTS idx_sessions_list ON roast_sessions (
    deleted_at, created_at DESC, id, bean_id, profile_id, roaster_id, start_time, end_time, charge_temp,
    charge_weight, drop_temp, drop_weight, weight_loss, weight_loss_amount, development_ratio,
    development_time, first_crack_time, first_crack_temp, second_crack_time, roast_level, notes, rating,
    ambient_temp, ambient_humidity, name, operator, roasting_time, dry_end_time, dry_end_temp, updated_at,
    synced_at, pending_sync, bean_name, profile_name, roaster_name
);
