ALTER TABLE roasters ADD COLUMN sampling_interval INTEGER;
ALTER TABLE roasters ADD COLUMN wifi_sampling_interval INTEGER;
ALTER TABLE roasters ADD COLUMN external_sampling_interval INTEGER;
