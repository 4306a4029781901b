UPDATE roast_profiles SET synced_at = updated_at WHERE synced_at IS NULL;
UPDATE roasters SET synced_at = updated_at WHERE synced_at IS NULL;
